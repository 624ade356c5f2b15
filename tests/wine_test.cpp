// hexsuf.exe under wine: the same bytes and status 255 as on Linux, through
// files and pipes, the status as Windows itself reports it, a reader that
// goes away, lost output, and the environment limit. All in one process, with one
// wineserver kept running for the whole of it. Built only where configure
// found hexsuf.exe and wine: elsewhere CTest lists it as not run, with why.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>

#include "cases.h"
#include "harness.h"
#include "model.h"

namespace {

const std::string prefix = WINE_PREFIX;

std::vector<std::string> wine_env()
{
    std::vector<std::string> env = plain_env();
    env.insert(env.end(), {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                           "HOME=" + prefix, "TMPDIR=" + test_folder()});  // wine's server folder too
    return env;
}

std::string shell_env()
{
    std::string s;
    for (const std::string& e : wine_env())
        s += shell_quoted(e) + " ";
    return "env -i " + s;
}

// Without a wineserver that stays up, wine's background processes inherit
// the test's pipes and every run waits for them.
class Wine : public testing::Environment {
public:
    void SetUp() override
    {
        std::string env = shell_env();
        std::string start = "mkdir -p " + shell_quoted(prefix) + " && " + env + shell_quoted(WINESERVER) + " -p && " +
                            env + shell_quoted(WINE) + " " + shell_quoted(HEXSUF_EXE) +
                            " </dev/null >/dev/null 2>/dev/null";
        std::system(start.c_str());
        hexsuf_command = {WINE, HEXSUF_EXE};
    }
    void TearDown() override { std::system((shell_env() + shell_quoted(WINESERVER) + " -k").c_str()); }
};

// Under a heavy load, wine now and then starts a program without its
// standard handles: it ends with status 1 and says nothing, where
// hexsuf.exe would have said why on stderr. Such a run is made again.
Result run_under_wine(const std::string& input, Via via, const std::vector<std::string>& env = wine_env())
{
    Result r = run(input, via, env);
    if (r.status == 1 && r.err.empty()) {
        std::fprintf(stderr, "wine ran hexsuf.exe without its handles; once more\n");
        r = run(input, via, env);
    }
    return r;
}

// wine_env(), with wine's trace of the file calls on stderr.
std::vector<std::string> tracing_env()
{
    std::vector<std::string> env = wine_env();
    for (std::string& e : env)
        if (e.rfind("WINEDEBUG=", 0) == 0)
            e = "WINEDEBUG=-all,trace+file";
    return env;
}

// hexsuf.exe's writes to its standard output, from wine's trace of the
// file calls: for each, the count asked for and whether it went through.
// Its standard output is the handle that one thread wrote to most.
struct TracedWrite {
    unsigned long size;
    bool ok;
};

std::vector<TracedWrite> traced_writes(const std::string& trace)
{
    std::map<std::string, std::vector<TracedWrite>> by_handle;  // by thread and handle
    std::map<std::string, std::string> open_call;               // a thread's WriteFile not yet ended
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string thread = line.substr(0, colon), what, handle, buffer, result;
        std::istringstream words(line.substr(colon + 1));
        words >> what;
        unsigned long size = 0;
        if (what == "trace:file:WriteFile" && words >> handle >> buffer >> size) {
            by_handle[thread + " " + handle].push_back({size, false});
            open_call[thread] = thread + " " + handle;
        } else if (what == "trace:file:NtWriteFile" && open_call.count(thread) && words >> result &&
                   result == "=" && words >> result) {
            by_handle[open_call[thread]].back().ok = result == "SUCCESS";
            open_call.erase(thread);
        }
    }
    std::vector<TracedWrite> most;
    for (const auto& [key, writes] : by_handle)
        if (writes.size() > most.size())
            most = writes;
    return most;
}

// What is left of stderr without wine's own lines.
std::string without_wine_lines(const std::string& err)
{
    std::string rest;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        bool wine = colon == 4 && line.find_first_not_of("0123456789abcdef") == 4;
        if (!wine)
            rest += line + "\n";
    }
    return rest;
}

class WineConversion : public testing::TestWithParam<Via> {};

TEST_P(WineConversion, SameBytesAndStatus)
{
    for (const Case& c : cases_across_buffers()) {
        Result r = run_under_wine(c.in, GetParam());
        EXPECT_EQ(shown(r.out), shown(c.out)) << c.name;
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WineConversion, testing::Values(Via::files, Via::pipes),
                         [](const auto& info) { return std::string(via_name(info.param)); });

TEST(Wine, ErrorlevelAsWindowsReportsIt)
{
    std::string dir = test_folder() + "/cmd";
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/in.txt", std::ios::binary) << "#1F;";
    std::string cmd = "cd " + shell_quoted(dir) + " && cp " + shell_quoted(HEXSUF_EXE) + " . && " + shell_env() +
                      shell_quoted(WINE) + " cmd /c \"hexsuf.exe < in.txt > out.txt & echo %ERRORLEVEL%\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64];
    size_t n = fread(buf, 1, sizeof buf, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "255\r\n");
    EXPECT_EQ(read_file(dir + "/out.txt"), "01FH;");
}

// Output that a reader which goes away soon leaves mostly unread.
const std::string labelled_text = [] {
    std::string s;
    for (int i = 0; s.size() < 200000; i++)
        s += "label" + std::to_string(i) + ": mov ax,#" + std::to_string(i % 4096) + "\r\n";
    return s;
}();

TEST(Wine, ReaderThatGoesAway)
{
    const std::string& text = labelled_text;
    Abandoned r = run_with_reader_that_goes_away(text, 10, wine_env());
    EXPECT_EQ(r.head, model(text).substr(0, 10));
    EXPECT_FALSE(r.writer_cut_off);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

// Once a write finds the reader gone, nothing more is offered to it. The
// input from a file and wine's trace to a file, for the trace is long.
TEST(Wine, NothingMoreForAReaderThatHasGone)
{
    const std::string& text = labelled_text;
    int in = open(temp_file(text).c_str(), O_RDONLY | O_CLOEXEC);
    std::string err_path = temp_file("");
    int err = open(err_path.c_str(), O_WRONLY | O_CLOEXEC);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    int pid = spawn(in, out[1], err, tracing_env());
    for (int fd : {in, err, out[1]})
        close(fd);
    char head[10];
    size_t got = 0;
    for (ssize_t n; got < sizeof head && (n = read(out[0], head + got, sizeof head - got)) > 0;)
        got += static_cast<size_t>(n);
    close(out[0]);
    EXPECT_EQ(std::string(head, got), model(text).substr(0, 10));
    EXPECT_EQ(wait_status(pid), 255);
    const std::string trace = read_file(err_path);
    EXPECT_EQ(without_wine_lines(trace), "");
    std::vector<TracedWrite> writes = traced_writes(trace);
    ASSERT_FALSE(writes.empty());
    EXPECT_FALSE(writes.back().ok) << writes.size() << " writes, the last went through";
    for (size_t i = 0; i + 1 < writes.size(); i++)
        EXPECT_TRUE(writes[i].ok) << "write " << i << " of " << writes.size() << " failed, and more came after it";
}

// NUL, which nobody watches, gets 512-byte writes, as a file does; a
// terminal, the console of a program started from Linux, a write a byte.
TEST(Wine, WritesToNulAndToATerminalCounted)
{
    std::string text;
    for (int i = 0; text.size() < 3000; i++)
        text += "mov ax,#" + std::to_string(i) + "\n";
    const std::string want = model(text);
    int in = open(temp_file(text).c_str(), O_RDONLY | O_CLOEXEC);
    std::string err_path = temp_file("");
    int err = open(err_path.c_str(), O_WRONLY | O_CLOEXEC);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(wait_status(spawn(in, null, err, tracing_env())), 255);
    std::vector<TracedWrite> writes = traced_writes(read_file(err_path));
    ASSERT_EQ(writes.size(), (want.size() + 511) / 512) << "NUL";
    for (size_t i = 0; i < writes.size(); i++) {
        EXPECT_EQ(writes[i].size, i + 1 < writes.size() ? 512 : want.size() - 512 * i) << "NUL, write " << i;
        EXPECT_TRUE(writes[i].ok);
    }
    close(null);
    close(err);

    int master, terminal;
    ASSERT_TRUE(open_terminal(master, terminal));
    const std::string line = "#1F;\n##\n";
    int short_in = open(temp_file(line).c_str(), O_RDONLY | O_CLOEXEC);
    err_path = temp_file("");
    err = open(err_path.c_str(), O_WRONLY | O_CLOEXEC);
    int pid = spawn(short_in, terminal, err, tracing_env());
    close(terminal);
    std::string shown_there;  // drained, so that the terminal never fills
    char buf[256];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        shown_there.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(wait_status(pid), 255);
    writes = traced_writes(read_file(err_path));
    EXPECT_EQ(writes.size(), model(line).size()) << "a terminal";
    for (const TracedWrite& w : writes)
        EXPECT_EQ(w.size, 1u) << "a terminal";
    for (int fd : {master, short_in, err, in})
        close(fd);
}

// Lost output: status 1 and one line on stderr that says why.
TEST(Wine, LostOutputIsSaid)
{
    std::string text;
    for (int i = 0; text.size() < 20000; i++)
        text += "mov ax,#" + std::to_string(i % 4096) + "\r\n";
    struct Row {
        const char* name;
        const char* out;  // a path for stdout, or nullptr: closed
        const char* reason;
    };
    for (const Row& row : {Row{"/dev/full", "/dev/full", "disk full"}, Row{"closed stdout", nullptr, "invalid handle"}}) {
        int in = open(temp_file(text).c_str(), O_RDONLY | O_CLOEXEC);
        int out = row.out ? open(row.out, O_WRONLY | O_CLOEXEC) : -1;
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        int pid = spawn(in, out, err[1], wine_env());
        close(in);
        if (out >= 0)
            close(out);
        close(err[1]);
        EXPECT_EQ(read_all(err[0]), std::string("hexsuf: cannot write standard output: ") + row.reason + "\r\n")
            << row.name;
        EXPECT_EQ(wait_status(pid), 1) << row.name;
        close(err[0]);
    }
}

// What a failed write says, for each cause that has words, through
// hexsuf_faults.exe, whose writes fail as HEXSUF_FAULT_WRITE says: the
// same words as HEXSUF.COM's for the same codes; and a write that moves
// nothing, which is a full disk on a file, and on NUL or a pipe that waits
// (not one in PIPE_NOWAIT mode, which takes nothing only while it is full)
// a write fault, said at once, not waited on for ever.
TEST(Wine, EveryReasonInWords)
{
    struct Row {
        int code;
        const char* words;
    };
    const Row rows[] = {
        {5, "access denied"}, {6, "invalid handle"}, {19, "write-protected disk"}, {20, "unknown unit"},
        {21, "device not ready"}, {22, "unknown command"}, {23, "data error"}, {24, "bad request length"},
        {25, "seek error"}, {26, "unknown media type"}, {27, "sector not found"}, {28, "printer out of paper"},
        {29, "write fault"}, {30, "read fault"}, {31, "general failure"}, {32, "file in use by another process"},
        {33, "file locked by another process"}, {34, "invalid disk change"}, {39, "disk full"},
        {83, "failed at the prompt"}, {112, "disk full"}, {267, "is a directory"}, {1, "invalid function"},
        {35, "Windows error 35"},
    };
    std::vector<std::string> saved = hexsuf_command;
    // A program that waits for ever on a write that moves nothing ends
    // with timeout's 124.
    hexsuf_command = {"/usr/bin/timeout", "60", WINE, FAULTS_EXE};
    const std::string lost = "hexsuf: cannot write standard output: ";
    for (const Row& row : rows) {
        std::vector<std::string> env = wine_env();
        env.push_back("HEXSUF_FAULT_WRITE=1:" + std::to_string(row.code));
        Result r = run_under_wine("#1F;\n", Via::files, env);
        EXPECT_EQ(r.err, lost + row.words + "\r\n") << "code " << row.code;
        EXPECT_EQ(r.status, 1) << "code " << row.code;
    }
    std::vector<std::string> env = wine_env();
    env.push_back("HEXSUF_FAULT_WRITE=1:0");
    for (Via via : {Via::files, Via::pipes}) {
        Result r = run_under_wine("#1F;\n", via, env);
        EXPECT_EQ(r.err, lost + (via == Via::files ? "disk full" : "write fault") + "\r\n") << via_name(via);
        EXPECT_EQ(r.status, 1) << via_name(via);
    }
    // To NUL, made again as run_under_wine makes a run without its handles.
    std::string said;
    int status = 0;
    for (int attempt = 0; attempt < 2 && said.empty(); attempt++) {
        int in = open(temp_file("#1F;\n").c_str(), O_RDONLY | O_CLOEXEC);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        int pid = spawn(in, null, err[1], env);
        for (int fd : {in, null, err[1]})
            close(fd);
        said = read_all(err[0]);
        status = wait_status(pid);
        close(err[0]);
    }
    EXPECT_EQ(said, lost + "write fault\r\n") << "NUL";
    EXPECT_EQ(status, 1) << "NUL";
    hexsuf_command = saved;
}

// A Windows path for a Linux one, as wine maps the root to Z:.
std::string windows_path(const std::string& path)
{
    std::string w = "Z:" + path;
    std::replace(w.begin(), w.end(), '/', '\\');
    return w;
}

// hexsuf.exe started by the tests' own Windows program, driver.exe, on
// pipes that it makes (see tests/windows/driver.cpp).
Result run_driver(const std::vector<std::string>& how, const std::string& input)
{
    std::string in_path = temp_file(input), out_path = temp_file(""), err_path = temp_file("");
    std::vector<std::string> saved = hexsuf_command;
    hexsuf_command = {WINE, DRIVER_EXE};
    for (const std::string& word : how)
        hexsuf_command.push_back(word);
    hexsuf_command.insert(hexsuf_command.end(),
                          {windows_path(HEXSUF_EXE), windows_path(in_path), windows_path(out_path)});
    int err = open(err_path.c_str(), O_WRONLY | O_CLOEXEC);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    Result r;
    r.status = wait_status(spawn(null, null, err, wine_env()));
    hexsuf_command = saved;
    close(err);
    close(null);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    for (const std::string& path : {in_path, out_path, err_path})
        unlink(path.c_str());
    return r;
}

const std::string long_text = [] {
    std::string s;
    for (int i = 0; s.size() < 200000; i++)
        s += "mov ax,#" + std::to_string(i % 4096) + "\r\n";
    return s;
}();

// An anonymous pipe's end, one message longer than a buffer, and pipes in
// the legacy PIPE_NOWAIT mode that have nothing yet or no room yet: all of
// it read and written, nothing lost.
TEST(Wine, PipesThatAWindowsParentMakes)
{
    struct Row {
        const char* way;
        std::string in;
    };
    for (const Row& row : {Row{"anonymous", long_text}, Row{"message", std::string(600, '#')},
                           Row{"nowait_in", long_text}, Row{"nowait_out", long_text}}) {
        Result r = run_driver({row.way}, row.in);
        EXPECT_TRUE(r.out == model(row.in)) << row.way << ": " << r.out.size() << " bytes of " << model(row.in).size();
        EXPECT_EQ(r.err, "") << row.way;
        EXPECT_EQ(r.status, 255) << row.way;
    }
}

// Pipes whose reads end in ways that Linux pipes do not: an empty message,
// which is not the end, and a server that disconnects once all was read,
// which is.
// Output that a Windows parent makes fail or stop: a file opened for
// overlapped writes, which refuses a plain one with a code that has no
// words here, and a PIPE_NOWAIT pipe whose reader takes 10 bytes and
// closes it, which is no loss.
TEST(Wine, OutputThatFailsOrStops)
{
    Result refused = run_driver({"overlapped"}, "#1F;\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "hexsuf: cannot write standard output: Windows error 87\r\n");
    EXPECT_EQ(refused.status, 1);
    Result gone = run_driver({"nowait_gone"}, long_text);
    EXPECT_EQ(gone.out, model(long_text).substr(0, 10));
    EXPECT_EQ(gone.err, "");
    EXPECT_EQ(gone.status, 255);
}

TEST(Wine, PipeEnds)
{
    for (const auto& [way, in] : {std::pair<const char*, std::string>{"empty_message", "abc#1F"},
                                  {"disconnect", long_text}}) {
        Result r = run_driver({way}, in);
        EXPECT_TRUE(r.out == model(in)) << way << ": " << r.out.size() << " bytes of " << model(in).size();
        EXPECT_EQ(r.err, "") << way;
        EXPECT_EQ(r.status, 255) << way;
    }
}

// One handle for standard output and standard error, and a read that fails
// after some output: the close of the output must not lose the line. Where
// the read fails depends on the pipe's size: the output is that of the
// input up to one of the reads, then the line.
TEST(Wine, OneHandleForOutputAndErrors)
{
    const std::string lost = "hexsuf: cannot read standard input: invalid handle\r\n";
    Result r = run_driver({"combined"}, long_text);
    bool said = false;
    for (size_t read = 512; read < long_text.size() && !said; read += 512)
        said = r.out == model(long_text.substr(0, read)) + lost;
    EXPECT_TRUE(said) << r.out.size() << " bytes, ending "
                      << shown(r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 80)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// An environment block of exactly the limit, and one byte over, as the
// program itself sees it.
TEST(Wine, EnvironmentBlockOfExactlyTheLimit)
{
    Result fits = run_driver({"env", "32767"}, "#1F");
    EXPECT_EQ(fits.out, "01FH");
    EXPECT_EQ(fits.err, "");
    EXPECT_EQ(fits.status, 255);
    Result over = run_driver({"env", "32768"}, "#1F");
    EXPECT_EQ(over.out, "");
    EXPECT_EQ(over.err, "Abnormal program termination\r\n");
    EXPECT_EQ(over.status, 3);
}

TEST(Wine, DirectoryAsStdinIsSaid)
{
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int pid = spawn(dir, out, err[1], wine_env());
    for (int fd : {dir, out, err[1]})
        close(fd);
    EXPECT_EQ(read_all(err[0]), "hexsuf: cannot read standard input: is a directory\r\n");
    EXPECT_EQ(wait_status(pid), 1);
    close(err[0]);
}

// The environment as hexsuf.exe sees it holds wine's own variables too,
// so the padding that brings it to the limit is found by trying.
TEST(Wine, EnvironmentBlockLimit)
{
    auto padded = [](size_t pad) {
        std::vector<std::string> env = wine_env();
        for (int i = 0; pad > 0; i++) {
            size_t n = std::min<size_t>(pad, 10000);
            env.push_back("PAD" + std::to_string(i) + "=" + std::string(n, 'p'));
            pad -= n;
        }
        return env;
    };
    auto starts = [&](size_t pad) { return run("#1F", Via::pipes, padded(pad)).status == 255; };
    size_t fits = 0, too_big = 40000;
    ASSERT_TRUE(starts(fits));
    ASSERT_FALSE(starts(too_big));
    while (too_big - fits > 1) {
        size_t mid = (fits + too_big) / 2;
        (starts(mid) ? fits : too_big) = mid;
    }
    // Every byte of padding is a byte of the block: one more makes it too big.
    Result last = run("#1F", Via::pipes, padded(fits));
    EXPECT_EQ(last.out, "01FH");
    EXPECT_EQ(last.err, "");
    Result over = run("#1F", Via::pipes, padded(fits + 1));
    EXPECT_EQ(over.out, "");
    EXPECT_EQ(over.err, "Abnormal program termination\r\n");
    EXPECT_EQ(over.status, 3);
    // What wine adds of its own is some hundreds or thousands of bytes.
    size_t ours = 1;
    for (const std::string& e : padded(fits))
        ours += e.size() + 1;
    EXPECT_LT(ours, 32767u);
    EXPECT_GT(ours, 32767u - 8192);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    fail_on_skips();
    testing::AddGlobalTestEnvironment(new Wine);
    return RUN_ALL_TESTS();
}
