// Streams that fail, stop or come short: the filter loses nothing it could
// keep and reads its input to the end; where it did lose bytes, it says so
// in one line on stderr and ends with status 1, else with 255.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "harness.h"
#include "model.h"

namespace {

const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < 100000; i++)
        s += "label" + std::to_string(i) + ": mov ax,#" + std::to_string(i % 4096) + "\r\n";
    return s;
}();

std::vector<std::string> faulty_env(std::initializer_list<std::string> settings)
{
    std::vector<std::string> env = plain_env();
    for (const std::string& setting : preload(FAULTS_LIB))
        env.push_back(setting);
    env.insert(env.end(), settings);
    return env;
}

// Where a stream goes or comes from in a row of the table below.
enum class In { pipe, closed, directory };
enum class Out { pipe, dev_full, closed };

struct Fault {
    const char* name;
    In in;
    Out out;
    std::vector<std::string> env;
    std::string want_out;   // what reaches a pipe on stdout
    int status;
    std::string err;        // all of stderr
    bool read_to_end;       // the writer of stdin is never cut off
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const std::string lost_write = "hexsuf: cannot write standard output: ";
const std::string lost_read = "hexsuf: cannot read standard input: ";

// Where a read fails, the input ends: what came before it, an open number
// closed. The first read takes the 512 bytes that the pipe holds when the
// program starts.
const std::string before_failed_read = model(text.substr(0, 512));

// Each row through pipes and through files: a file for stdin where the row
// reads a pipe, and a file for stdout where it writes one.
class FaultTable : public testing::TestWithParam<std::tuple<Fault, Via>> {};

TEST_P(FaultTable, ExactBytesStatusAndOneLine)
{
    const auto& [f, via] = GetParam();
    bool files = via == Via::files;
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const std::string& input = text;
    std::string in_path = temp_file(input), out_path = temp_file("");
    int in_file = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out_file = open(out_path.c_str(), O_WRONLY | O_CLOEXEC);
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    int in_fd = f.in == In::directory ? dir : f.in == In::closed ? -1 : files ? in_file : in[0];
    int out_fd = f.out == Out::dev_full ? full : f.out == Out::closed ? -1 : files ? out_file : out[1];
    // A failed read stops the reading: give it a pipe that already holds a
    // first block, so that which bytes came before is known.
    size_t sent = 0;
    if (!f.read_to_end && f.in == In::pipe && !files)
        sent = static_cast<size_t>(write(in[1], input.data(), 512));
    int pid = spawn(in_fd, out_fd, err[1], f.env);
    for (int fd : {in[0], out[1], err[1], in_file, out_file, dir, full})
        close(fd);
    std::thread writer([&] {
        signal(SIGPIPE, SIG_IGN);
        for (ssize_t n; sent < input.size() && (n = write(in[1], input.data() + sent, input.size() - sent)) > 0;)
            sent += static_cast<size_t>(n);
        close(in[1]);
    });
    std::string got = read_all(out[0]);
    writer.join();
    int status = wait_status(pid);
    if (files && f.out == Out::pipe) {
        int fd = open(out_path.c_str(), O_RDONLY | O_CLOEXEC);
        got = read_all(fd);
        close(fd);
    }
    EXPECT_TRUE(got == f.want_out) << got.size() << " bytes: " << shown(got.substr(0, 80));
    EXPECT_EQ(read_all(err[0]), f.err);
    EXPECT_EQ(status, f.status);
    if (f.read_to_end && !files) {
        EXPECT_EQ(sent, input.size()) << "the writer was cut off";
    }
    close(out[0]);
    close(err[0]);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    testing::Combine(testing::Values(
        // Lost output, said once however many writes fail.
        Fault{"dev_full", In::pipe, Out::dev_full, plain_env(), "", 1,
              lost_write + "No space left on device\n", true},
        Fault{"stdout_closed", In::pipe, Out::closed, plain_env(), "", 1, lost_write + "Bad file descriptor\n", true},
        // After a failed write nothing more is written: what arrived is an
        // exact prefix of the output.
        Fault{"one_write_fails", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_WRITE=2"}),
              model(text).substr(0, 512), 1, lost_write + "Input/output error\n", true},
        // Input that cannot be read.
        Fault{"stdin_closed", In::closed, Out::pipe, plain_env(), "", 1, lost_read + "Bad file descriptor\n", false},
        Fault{"stdin_a_directory", In::directory, Out::pipe, plain_env(), "", 1, lost_read + "Is a directory\n",
              false},
        Fault{"read_fails_after_a_block", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_READ=2"}),
              before_failed_read, 1, lost_read + "Input/output error\n", false},
        // Both lost: the read said first, each with its own reason.
        Fault{"read_and_write_fail", In::pipe, Out::pipe,
              faulty_env({"HEXSUF_FAULT_READ=2:5", "HEXSUF_FAULT_WRITE=1:28"}), "", 1,
              lost_read + "Input/output error\n" + lost_write + "No space left on device\n", false},
        // What the system held of the output is lost at the close.
        // A write that moves nothing: no room left, and nothing more written.
        Fault{"write_moves_nothing", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_WRITE=3:0"}),
              model(text).substr(0, 1024), 1, lost_write + "No space left on device\n", true},
        Fault{"close_fails", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_CLOSE=5"}), model(text), 1,
              lost_write + "Input/output error\n", true},
        // The first failure is the one said.
        Fault{"write_then_close_fail", In::pipe, Out::pipe,
              faulty_env({"HEXSUF_FAULT_WRITE=3:28", "HEXSUF_FAULT_CLOSE=5"}), model(text).substr(0, 1024), 1,
              lost_write + "No space left on device\n", true},
        // Nothing lost: interrupted calls and short writes are carried on.
        Fault{"eintr_every_other_call", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_EINTR=2"}), model(text), 255,
              "", true},
        Fault{"eintr_every_third", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_EINTR=3"}), model(text), 255, "",
              true},
        Fault{"short_writes", In::pipe, Out::pipe, faulty_env({"HEXSUF_FAULT_WRITE_MAX=7"}), model(text), 255, "",
              true},
        Fault{"one_byte_writes_and_eintr", In::pipe, Out::pipe,
              faulty_env({"HEXSUF_FAULT_WRITE_MAX=1", "HEXSUF_FAULT_EINTR=2"}), model(text), 255, "", true}),
        testing::Values(Via::files, Via::pipes)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + via_name(std::get<1>(info.param));
    });

// A device that takes nothing has failed, which is not a full disk: a
// terminal whose third write moves nothing. Output to a terminal leaves a
// byte at a time, so two bytes came before.
TEST(Faults, DeviceThatTakesNothing)
{
    int master, terminal;
    ASSERT_TRUE(open_terminal(master, terminal));
    int in = open(temp_file("#1F;").c_str(), O_RDONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int pid = spawn(in, terminal, err[1], faulty_env({"HEXSUF_FAULT_WRITE=3:0"}));
    for (int fd : {in, terminal, err[1]})
        close(fd);
    EXPECT_EQ(read_all(err[0]), lost_write + "Input/output error\n");
    EXPECT_EQ(wait_status(pid), 1);
    char shown_there[16];
    EXPECT_EQ(read(master, shown_there, sizeof shown_there), 2);
    EXPECT_EQ(std::string(shown_there, 2), "01");
    close(err[0]);
    close(master);
}

// A stdout that was never open is not closed when nothing was written to it.
TEST(Faults, NothingToAClosedStdout)
{
    int in = open(temp_file("").c_str(), O_RDONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int pid = spawn(in, -1, err[1]);
    close(in);
    close(err[1]);
    EXPECT_EQ(read_all(err[0]), "");
    EXPECT_EQ(wait_status(pid), 255);
    close(err[0]);
}

// A reader that goes away loses nothing it wanted, and is offered nothing
// more: the write that found it gone is the last.
TEST(Faults, ReaderThatStopsEarly)
{
    std::string log = temp_file("");
    Abandoned r = run_with_reader_that_goes_away(text, 10, faulty_env({"HEXSUF_FAULT_LOG=" + log}));
    EXPECT_EQ(r.head, model(text).substr(0, 10));
    EXPECT_FALSE(r.writer_cut_off);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    std::istringstream calls(read_file(log));
    int writes = 0, after_gone = -1;
    for (std::string call, size, result; calls >> call >> size >> result;) {
        if (call != "write")
            continue;
        writes++;
        if (after_gone >= 0)
            after_gone++;
        else if (result == "-" + std::to_string(EPIPE))
            after_gone = 0;
    }
    EXPECT_EQ(after_gone, 0) << writes << " writes in all";
    unlink(log.c_str());
}

// A TCP reader that closes with data unread resets the connection: the
// next write fails with ECONNRESET, and the ones after with EPIPE. It went
// away as a pipe's reader does, and nothing it wanted is lost. Small socket
// buffers, so that the program is still writing when the reset comes.
TEST(Faults, SocketReaderThatGoesAway)
{
    int small = 4096;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(out, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ASSERT_EQ(connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int reader = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(reader, 0);
    close(listener);

    std::string in_path = temp_file(text + text + text);
    int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    int pid = spawn(in, out, err[1]);
    for (int fd : {in, out, err[1]})
        close(fd);
    std::string head(10, '\0');
    ASSERT_EQ(recv(reader, &head[0], head.size(), MSG_WAITALL), 10);
    EXPECT_EQ(head, model(text).substr(0, 10));
    close(reader);
    EXPECT_EQ(read_all(err[0]), "");
    EXPECT_EQ(wait_status(pid), 255);
    close(err[0]);
    unlink(in_path.c_str());
}

// A file-size limit (ulimit -f) loses output as a full disk does: the one
// line, status 1 and the input read to the end, never a death by SIGXFSZ;
// also where stderr is the file that reaches the limit as the line is due.
TEST(Faults, FileSizeLimit)
{
    const rlim_t limit = 2048;
    const std::string input = text.substr(0, 5000);
    for (bool on_stderr : {false, true}) {
        SCOPED_TRACE(on_stderr ? "stderr at the limit" : "stdout reaches the limit");
        std::string in_path = temp_file(input), out_path = temp_file(""),
                    err_path = temp_file(on_stderr ? std::string(limit, '.') : "");
        int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
        int out = on_stderr ? open("/dev/full", O_WRONLY | O_CLOEXEC) : open(out_path.c_str(), O_WRONLY | O_CLOEXEC);
        int err = open(err_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_TRUE(in >= 0 && out >= 0 && err >= 0);
        // The child takes the limit and SIGXFSZ's default action from here.
        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = {limit, saved.rlim_max};
        auto was = std::signal(SIGXFSZ, SIG_DFL);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        int pid = spawn(in, out, err);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, was);
        EXPECT_EQ(wait_status(pid), 1);
        EXPECT_EQ(lseek(in, 0, SEEK_CUR), static_cast<off_t>(input.size())) << "the input was not read to its end";
        for (int fd : {in, out, err})
            close(fd);
        std::string said = read_file(err_path);
        if (on_stderr) {
            EXPECT_EQ(said, std::string(limit, '.'));
        } else {
            EXPECT_EQ(said, lost_write + "File too large\n");
            EXPECT_EQ(read_file(out_path), model(input).substr(0, limit));
        }
    }
}

// A datagram socket whose reader has gone refuses the next datagram: a
// reader gone, as for a pipe or a stream socket.
TEST(Faults, DatagramReaderThatGoesAway)
{
    int reader = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(reader, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(reader, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The first datagram is read, and the reader closed before the program
    // starts: its next one is refused.
    std::string in_path = temp_file(text);
    int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    close(reader);
    int pid = spawn(in, out, err[1]);
    close(out);
    close(err[1]);
    EXPECT_EQ(read_all(err[0]), "");
    EXPECT_EQ(wait_status(pid), 255);
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), static_cast<off_t>(text.size())) << "the input was not read to its end";
    close(in);
    close(err[0]);
}

// A parent can leave a stream non-blocking: a read or write then finds it
// "not yet" ready, which loses nothing.
void set_nonblocking(int fd)
{
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Faults, NonBlockingStdoutWithALateSlowReader)
{
    std::string input = text + text + text;
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    set_nonblocking(out[1]);
    int pid = spawn(in[0], out[1], -1);
    close(in[0]);
    close(out[1]);
    std::thread writer([&] {
        EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(in[1]);
    });
    pause_ms(300);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        got.append(buf, static_cast<size_t>(n));
        pause_ms(1);
    }
    writer.join();
    close(out[0]);
    EXPECT_EQ(wait_status(pid), 255);
    EXPECT_TRUE(got == model(input)) << got.size() << " bytes of " << model(input).size();
}

TEST(Faults, NonBlockingStdinWithALateWriterInPieces)
{
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    set_nonblocking(in[0]);
    int pid = spawn(in[0], out[1], -1);
    close(in[0]);
    close(out[1]);
    std::thread writer([&] {
        pause_ms(300);
        for (size_t sent = 0; sent < text.size(); sent += 7000) {
            size_t piece = std::min<size_t>(7000, text.size() - sent);
            EXPECT_EQ(write(in[1], text.data() + sent, piece), static_cast<ssize_t>(piece));
            pause_ms(20);
        }
        close(in[1]);
    });
    std::string got = read_all(out[0]);
    writer.join();
    close(out[0]);
    EXPECT_EQ(wait_status(pid), 255);
    EXPECT_TRUE(got == model(text)) << got.size() << " bytes of " << model(text).size();
}

// An environment block of exactly `size` bytes: its strings with their
// NULs, and the NUL that ends it.
std::vector<std::string> env_block_of(size_t size)
{
    std::vector<std::string> env = plain_env();
    size_t used = 1;
    for (const std::string& e : env)
        used += e.size() + 1;
    env.push_back("PAD=" + std::string(size - used - 5, 'p'));
    return env;
}

TEST(Startup, EnvironmentBlockLimit)
{
    Result fits = run("#1F", Via::pipes, env_block_of(32767));
    EXPECT_EQ(fits.out, "01FH");
    EXPECT_EQ(fits.err, "");
    EXPECT_EQ(fits.status, 255);

    for (size_t size : {32768, 32769, 100000}) {
        Result over = run("#1F", Via::pipes, env_block_of(size));
        EXPECT_EQ(over.out, "") << size;
        EXPECT_EQ(over.err, "Abnormal program termination\r\n") << size;
        EXPECT_EQ(over.status, 3) << size;
    }
}

// The report to a stderr whose reader has gone: the status is still 3.
TEST(Startup, ReportToAStderrNobodyReads)
{
    int in = open(temp_file("#1F").c_str(), O_RDONLY | O_CLOEXEC);
    int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    close(err[0]);
    int pid = spawn(in, out, err[1], env_block_of(32768));
    for (int fd : {in, out, err[1]})
        close(fd);
    EXPECT_EQ(wait_status(pid), 3);
}

}  // namespace
