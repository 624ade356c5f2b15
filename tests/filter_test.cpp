// The conversion and the text conventions, byte for byte, through files and
// through pipes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cases.h"
#include "harness.h"
#include "model.h"

namespace {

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
                         testing::Combine(testing::ValuesIn(edge_cases),
                                          testing::Values(Via::files, Via::pipes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    via_name(std::get<1>(info.param));
                         });

// bench/loop.c, the benchmarks' plain loop over stdio, has a digit set of
// its own: every byte value after a '#', against the model; Ctrl-Z, which
// ends the input, last.
TEST(DigitSet, TheBenchmarksPlainLoop)
{
    std::string in;
    for (int b = 0; b < 256; b++)
        if (b != 0x1A)
            in += "x#" + std::string(1, static_cast<char>(b)) + ";#" + std::string(5, static_cast<char>(b)) + ";\n";
    in += "x#\x1a";
    std::vector<std::string> saved = hexsuf_command;
    hexsuf_command = {BENCH_LOOP};
    Result r = run(in, Via::pipes);
    hexsuf_command = saved;
    EXPECT_TRUE(r.out == model(in)) << shown(r.out.substr(0, 200));
    EXPECT_EQ(r.status, 255);
}

// The output and status of a shell command that runs the program.
std::pair<std::string, int> through_the_shell(const std::string& cmd)
{
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return {"popen failed", -1};
    char buf[64];
    size_t n = fread(buf, 1, sizeof buf, p);
    int status = pclose(p);
    return {std::string(buf, n), WEXITSTATUS(status)};
}

TEST(Conversion, ArgumentsAreIgnored)
{
    // spawn always passes argv[0] only; a run with arguments goes through the shell.
    auto [out, status] = through_the_shell("printf '#1F' | " + shell_quoted(HEXSUF_BIN) + " -x --help foo");
    EXPECT_EQ(out, "01FH");
    EXPECT_EQ(status, 255);
}

// The program run through the shell from a folder whose name holds what a
// shell would take apart, as the tests' own build folder may.
TEST(Conversion, FromAFolderOfAnyName)
{
    const std::string folder = test_folder() + "/a b'c$d \"e\" `f` \\g";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(HEXSUF_BIN, (folder + "/hexsuf").c_str()), 0);
    auto [out, status] = through_the_shell("printf '#1F' | " + shell_quoted(folder + "/hexsuf"));
    EXPECT_EQ(out, "01FH");
    EXPECT_EQ(status, 255);
}

}  // namespace
