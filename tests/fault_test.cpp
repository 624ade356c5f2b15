// Streams that fail, stop or come short: the filter still ends with 255,
// writes nothing to stderr, and loses nothing it could keep.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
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
    env.push_back("LD_PRELOAD=" FAULTS_LIB);
    env.insert(env.end(), settings);
    return env;
}

struct Injected {
    const char* name;
    std::vector<std::string> env;
};

void PrintTo(const Injected& c, std::ostream* os) { *os << c.name; }


class Interrupted : public testing::TestWithParam<std::tuple<Injected, Via>> {};

TEST_P(Interrupted, LosesNothing)
{
    const auto& [fault, via] = GetParam();
    Result r = run(text, via, fault.env);
    EXPECT_TRUE(r.out == model(text)) << "output of " << r.out.size() << " bytes differs";
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Interrupted,
    testing::Combine(
        testing::Values(Injected{"eintr_every_other_call", faulty_env({"HEXSUF_FAULT_EINTR=2"})},
                        Injected{"eintr_every_third", faulty_env({"HEXSUF_FAULT_EINTR=3"})},
                        Injected{"short_writes", faulty_env({"HEXSUF_FAULT_WRITE_MAX=7"})},
                        Injected{"one_byte_writes_and_eintr",
                                 faulty_env({"HEXSUF_FAULT_WRITE_MAX=1", "HEXSUF_FAULT_EINTR=2"})}),
        testing::Values(Via::files, Via::pipes)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + via_name(std::get<1>(info.param));
    });

TEST(Faults, FailedReadEndsInputAndClosesNumber)
{
    Result r = run_chunked("x#12" "34\n", {4}, faulty_env({"HEXSUF_FAULT_READ_EIO=2"}));
    EXPECT_EQ(r.out, "x012H");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

TEST(Faults, FailedWriteDropsOnlyThatBufferAndGoesOn)
{
    std::string in = std::string(512, 'a') + std::string(512, 'b') + "ccc";
    Result r = run(in, Via::pipes, faulty_env({"HEXSUF_FAULT_WRITE_EIO=1"}));
    EXPECT_EQ(r.out, std::string(512, 'b') + "ccc");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

// Runs hexsuf with the given stdout and stderr, on text through a pipe,
// and checks that the whole input was taken.
int run_into(int out_fd, int err_fd)
{
    int in[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    int pid = spawn(in[0], out_fd, err_fd);
    close(in[0]);
    ssize_t sent = write(in[1], text.data(), text.size());
    EXPECT_EQ(sent, static_cast<ssize_t>(text.size())) << "the writer was cut off";
    close(in[1]);
    return wait_status(pid);
}

TEST(Faults, StdoutDevFull)
{
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(run_into(full, err[1]), 255);
    close(full);
    close(err[1]);
    EXPECT_EQ(read_all(err[0]), "");
    close(err[0]);
}

TEST(Faults, StdoutClosed)
{
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(run_into(-1, err[1]), 255);
    close(err[1]);
    EXPECT_EQ(read_all(err[0]), "");
    close(err[0]);
}

TEST(Faults, ReaderThatStopsEarly)
{
    Abandoned r = run_with_reader_that_goes_away(text, 10);
    EXPECT_EQ(r.head, model(text).substr(0, 10));
    EXPECT_FALSE(r.writer_cut_off);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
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

TEST(Faults, StdinClosedOrUnreadable)
{
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int in : {-1, dir}) {
        int out[2], err[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        int pid = spawn(in, out[1], err[1]);
        close(out[1]);
        close(err[1]);
        EXPECT_EQ(read_all(out[0]), "");
        EXPECT_EQ(read_all(err[0]), "");
        EXPECT_EQ(wait_status(pid), 255) << (in < 0 ? "closed stdin" : "directory");
        close(out[0]);
        close(err[0]);
    }
    close(dir);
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

}  // namespace
