/*
 * Pairs input bytes with the exact output expected of the filter. The short cases spell out their
 * output by hand, while those built to cross the 512-byte buffers take theirs from model.
 * cases_across_buffers returns both kinds in one list, the table first.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model.h"

struct Case {
    const char* name;
    // A NUL inside the bytes survives only when the length is given, as nul_copied does.
    std::string in;
    std::string out;
};

// GoogleTest picks up this overload and shows the name instead of raw control bytes.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Input bytes and the exact output bytes; every run ends with status 255.
inline const std::vector<Case> edge_cases = {
    {"ordinary", "#1F;", "01FH;"},
    {"decimal_first_digit_and_lf", "#12\n", "012H\r\n"},
    {"leading_zeros_lowercase", "#00ff,", "000ffH,"},
    {"non_digit_ends_number", "#1g", "01Hg"},
    {"empty_number", "# x", "0H x"},
    {"hash_ends_number_unconverted", "##", "0H#"},
    {"hash_after_number_copied", "#12#34", "012H#34"},
    {"hash_comma_after_number_copied", "#12#,", "012H#,"},
    {"end_closes_number", "#1F", "01FH"},
    {"end_closes_empty_number", "#", "0H"},
    {"empty_input", "", ""},
    {"other_notations_untouched", "0x1F 1FH", "0x1F 1FH"},
    {"crlf_ends_number", "#1F\r\n", "01FH\r\n"},
    {"bare_cr_dropped", "AB\rCD", "ABCD"},
    {"every_cr_dropped", "x\r\r\n", "x\r\n"},
    {"final_cr_dropped", "AB\r", "AB"},
    {"ctrl_z_ends_input", "#1F\x1a#2\r\n", "01FH"},
    {"byte_ff_is_a_character", "A\xff" "B", "A\xff" "B"},
    {"nul_copied", std::string("A\0B", 3), std::string("A\0B", 3)},
    {"bare_lf_gets_cr", "a\nb\n", "a\r\nb\r\n"},
    {"every_digit", "#0123456789ABCDEFabcdef.", "00123456789ABCDEFabcdefH."},
    {"digit_bounds", "#/:@G`g", "0H/:@G`g"},
    {"each_digit_bound_after_its_hash", "#/ #: #@ #G #` #g #0 #9 #A #F #a #f",
     "0H/ 0H: 0H@ 0HG 0H` 0Hg 00H 09H 0AH 0FH 0aH 0fH"},
    {"cr_inside_number", "#1\r2", "012H"},
    {"ctrl_z_first", "\x1a" "abc", ""},
    {"bytes_around_controls", "\x19\x1b\x0c\x0e\x7f\x80", "\x19\x1b\x0c\x0e\x7f\x80"},
};

// The table, and inputs that cross the 512-byte buffers: what the DOS and
// Windows programs are run on.
inline std::vector<Case> cases_across_buffers()
{
    std::vector<Case> all = edge_cases;
    std::string text;
    // Lines with i divisible by 3 end in a bare LF, the rest in CR LF; both must come out as CR
    // LF.
    for (int i = 0; text.size() < 1500; i++)
        text += "mov ax,#" + std::to_string(i * 37 % 10000) + (i % 3 ? "\r\n" : "\n");
    // The CR is byte 512, the last of a full first read; the LF opens the next.
    std::string crlf_split = std::string(511, 'a') + "\r\nb";
    // Ctrl-Z is the first byte past a full buffer: only the 512 letters come out.
    std::string ctrlz_at_512 = std::string(512, 'a') + "\x1a" "#1";
    // The number spans three buffers, so being inside it must outlast each refill: 1302 bytes in,
    // 1303 out.
    std::string long_number = "#" + std::string(1300, 'e') + "!";
    for (const std::string* in : {&text, &crlf_split, &ctrlz_at_512, &long_number})
        all.push_back({"across_buffers", *in, model(*in)});
    return all;
}
