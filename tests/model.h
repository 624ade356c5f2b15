#pragma once

#include <string>

// What hexsuf must write for a whole input, worked out the plain way, one
// rule after the other: cut at the first Ctrl-Z, drop every CR, convert the
// numbers, then turn LF into CR LF.
inline std::string model(std::string text)
{
    text = text.substr(0, text.find('\x1a'));
    std::string no_cr;
    for (char c : text)
        if (c != '\r')
            no_cr += c;
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    std::string converted;
    for (size_t i = 0; i < no_cr.size(); i++) {
        if (no_cr[i] != '#') {
            converted += no_cr[i];
            continue;
        }
        size_t end = i + 1;
        while (end < no_cr.size() && hex(no_cr[end]))
            end++;
        converted += "0" + no_cr.substr(i + 1, end - i - 1) + "H";
        if (end < no_cr.size())
            converted += no_cr[end];  // whatever ends a number is copied, '#' too
        i = end;
    }
    std::string out;
    for (char c : converted) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
