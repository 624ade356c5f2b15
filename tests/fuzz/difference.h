#pragma once

// For a fuzz target's failure: where the output first differs from the
// model's, and the bytes of each from a little before there, control
// bytes and those over 7Eh as \xNN.

#include <cstdio>
#include <string>

inline void print_difference(const std::string& want, const std::string& got)
{
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        at++;
    size_t from = at < 16 ? 0 : at - 16;
    auto show = [&](const char* which, const std::string& s) {
        std::printf("%s (%zu bytes), from byte %zu: ", which, s.size(), from);
        for (size_t i = from; i < s.size() && i < from + 48; i++) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c > 0x7E || c == '\\')
                std::printf("\\x%02X", c);
            else
                std::printf("%c", c);
        }
        std::printf("\n");
    };
    std::printf("they differ first at byte %zu\n", at);
    show("wanted", want);
    show("got   ", got);
}
