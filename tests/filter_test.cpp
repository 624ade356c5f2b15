// The conversion and the text conventions, byte for byte, through files and
// through pipes.

#include <gtest/gtest.h>

#include "harness.h"

namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


using namespace std::string_literals;

const Case cases[] = {
    {"ordinary", "#1F;", "01FH;"},
    {"decimal_first_digit_and_lf", "#12\n", "012H\r\n"},
    {"leading_zeros_lowercase", "#00ff,", "000ffH,"},
    {"non_digit_ends_number", "#1g", "01Hg"},
    {"empty_number", "# x", "0H x"},
    {"hash_ends_number_uncoverted", "##", "0H#"},
    {"hash_after_number_copied", "#12#34", "012H#34"},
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
    {"nul_copied", "A\0B"s, "A\0B"s},
    {"bare_lf_gets_cr", "a\nb\n", "a\r\nb\r\n"},
    {"every_digit", "#0123456789ABCDEFabcdef.", "00123456789ABCDEFabcdefH."},
    {"digit_bounds", "#/:@G`g", "0H/:@G`g"},
    {"cr_inside_number", "#1\r2", "012H"},
    {"ctrl_z_first", "\x1a" "abc", ""},
    {"bytes_around_controls", "\x19\x1b\x0c\x0e\x7f\x80", "\x19\x1b\x0c\x0e\x7f\x80"},
};

class Conversion : public testing::TestWithParam<std::tuple<Case, Via>> {};

TEST_P(Conversion, ExactBytes)
{
    const auto& [c, via] = GetParam();
    Result r = run(c.in, via);
    EXPECT_EQ(shown(r.out), shown(c.out));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, Conversion,
                         testing::Combine(testing::ValuesIn(cases),
                                          testing::Values(Via::files, Via::pipes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    via_name(std::get<1>(info.param));
                         });

TEST(Conversion, ArgumentsAreIgnored)
{
    // spawn always passes argv[0] only; a run with arguments goes through the shell.
    std::string cmd = "printf '#1F' | " HEXSUF_BIN " -x --help foo";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64];
    size_t n = fread(buf, 1, sizeof buf, p);
    int status = pclose(p);
    EXPECT_EQ(std::string(buf, n), "01FH");
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace
