/*
 * Starts the program under test as a child process, supplies its input, gathers its output, error
 * text and status, and provides the temporary files, terminal and settings that tests need. Each
 * run goes through spawn, which places three descriptors on the child's streams, and ends in
 * wait_status. Pipe runs pass through spawn_piped and then converse, which feeds and drains at
 * once; file runs simply wait and read the files afterwards. Temporary files live in one folder
 * held by a static object, whose destructor deletes it at exit. Failed system calls mostly surface
 * as exceptions from check.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Constructed during static initialization. With the signal ignored, a write to a pipe whose
// reader has gone returns -1 with EPIPE instead of killing the tests; converse and
// run_with_reader_that_goes_away both rely on that.
struct IgnoreSigpipe {
    IgnoreSigpipe() { std::signal(SIGPIPE, SIG_IGN); }
} ignore_sigpipe;

// The message comes from errno, so the failing call must be the last one made before this.
void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Feeds input into to_child and collects from_out and from_err until the
// program closes them; then waits for it.
Result converse(int pid, int to_child, int from_out, int from_err, const std::string& input,
                const std::vector<size_t>& sizes)
{
    Result r;
    size_t sent = 0, piece = 0;
    if (input.empty() && to_child >= 0) {
        close(to_child);
        to_child = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (to_child >= 0 || from_out >= 0 || from_err >= 0) {
        // The child is killed and reaped before the throw, so a hung run leaves no process behind.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait_status(pid);
            throw std::runtime_error("hexsuf did not finish");
        }
        bool may_send = to_child >= 0;
        // FIONREAD counts the bytes still unread in the pipe. Sending only at zero keeps two
        // pieces from merging into one read by the child.
        if (may_send && !sizes.empty()) {
            int queued = 0;
            check(ioctl(to_child, FIONREAD, &queued) == 0, "FIONREAD");
            may_send = queued == 0;
        }
        // With nothing to send, poll still reports a reader that has gone.
        pollfd fds[3] = {{to_child, static_cast<short>(may_send ? POLLOUT : 0), 0},
                         {from_out, POLLIN, 0},
                         {from_err, POLLIN, 0}};
        // No poll event tells that the child has emptied its input pipe, so while a piece is
        // unread the wait is 1 ms and the count is taken again. Otherwise 100 ms is enough, and
        // the deadline is still checked on a silent child.
        int ready = poll(fds, 3, may_send || to_child < 0 ? 100 : 1);
        check(ready >= 0 || errno == EINTR, "poll");
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            close(to_child);
            to_child = -1;
        } else if (fds[0].revents & POLLOUT) {
            size_t n = input.size() - sent;
            // With sizes {7, 13} the pieces are 7, 13, 13 and so on: the index is capped at the
            // last entry, and the piece at what remains of the input.
            if (!sizes.empty())
                n = std::min(n, sizes[std::min(piece++, sizes.size() - 1)]);
            ssize_t w = write(to_child, input.data() + sent, n);
            if (w > 0)
                sent += static_cast<size_t>(w);
            // A failed write means no more input can be delivered, yet the loop goes on to collect
            // the output. Closing after the last byte is what gives the child its end of input.
            if (w < 0 || sent == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        int* ends[2] = {&from_out, &from_err};
        std::string* into[2] = {&r.out, &r.err};
        for (int i = 0; i < 2; i++) {
            // A hang-up also counts here: read first returns what is left in the pipe and then 0,
            // which closes the end. Poll skips descriptors of -1, so a closed end is not read
            // again.
            if (!fds[i + 1].revents)
                continue;
            char buf[65536];
            ssize_t n = read(*ends[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(*ends[i]);
                *ends[i] = -1;
            }
        }
    }
    r.status = wait_status(pid);
    return r;
}

// The program started with a pipe on each of its three streams; ours are
// the other ends.
struct Piped {
    int pid, to_child, from_out, from_err;
};

Piped spawn_piped(const std::vector<std::string>& env)
{
    int in[2], out[2], err[2];
    // Without close-on-exec the child would keep a copy of the write end of its own input and
    // never see it end.
    check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0,
          "pipe");
    int pid = spawn(in[0], out[1], err[1], env);
    // The child's ends must be closed here too, or reading its output would never reach the end
    // while this process held a write end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

Result run_pipes(const std::string& input, const std::vector<size_t>& sizes,
                 const std::vector<std::string>& env)
{
    Piped p = spawn_piped(env);
    return converse(p.pid, p.to_child, p.from_out, p.from_err, input, sizes);
}

}  // namespace

std::vector<std::string> plain_env()
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    // A sanitized build needs its settings passed on.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

std::vector<std::string> hexsuf_command = {HEXSUF_BIN};

int spawn(int in_fd, int out_fd, int err_fd, const std::vector<std::string>& env)
{
    // Both arrays borrow the strings' own storage and end in a null pointer, as execve requires.
    // They are built before fork, leaving the child only plain system calls to make.
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& word : hexsuf_command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // As a shell would start it: the tests ignore SIGPIPE, hexsuf must not inherit that.
        std::signal(SIGPIPE, SIG_DFL);
        int fds[3] = {in_fd, out_fd, err_fd};
        // Move the descriptors out of the way first, so that dup2 cannot
        // clobber one that is still to be placed.
        for (int& fd : fds)
            if (fd >= 0)
                fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        // dup2 leaves close-on-exec off on 0, 1 and 2, so these survive execve while the copies at
        // 10 and above vanish.
        for (int target = 0; target < 3; target++) {
            if (fds[target] >= 0)
                dup2(fds[target], target);
            else
                close(target);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and destructors inherited
        // from the tests; the parent sees status 127.
        _exit(127);
    }
    return pid;
}

int wait_status(int pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        check(errno == EINTR, "waitpid");
    // An exit with 255 gives 255; death by SIGKILL, signal 9, gives 137. The wait reaps the
    // process, so call this once per pid.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Abandoned run_with_reader_that_goes_away(const std::string& input, size_t head,
                                         const std::vector<std::string>& env)
{
    Piped p = spawn_piped(env);
    Abandoned r;
    // The first part is small enough for an empty pipe to take whole, so this write does not wait
    // for the child to read.
    size_t first = std::min<size_t>(4096, input.size());
    r.writer_cut_off = write(p.to_child, input.data(), first) != static_cast<ssize_t>(first);
    r.head.resize(head);
    size_t got = 0;
    for (ssize_t n; got < head && (n = read(p.from_out, &r.head[got], head - got)) > 0;)
        got += static_cast<size_t>(n);
    r.head.resize(got);
    // The output is closed before the rest is sent, so the child's later writes meet a pipe
    // without a reader. If it dies of that, the write below falls short or fails, which sets
    // writer_cut_off.
    close(p.from_out);
    size_t rest = input.size() - first;
    r.writer_cut_off |= write(p.to_child, input.data() + first, rest) != static_cast<ssize_t>(rest);
    close(p.to_child);
    r.status = wait_status(p.pid);
    r.err = read_all(p.from_err);
    close(p.from_err);
    return r;
}

std::string read_all(int fd)
{
    std::string s;
    char buf[65536];
    ssize_t n;
    // An interrupted read is retried; any other error ends the loop like end of file, and what was
    // read so far is returned.
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            s.append(buf, static_cast<size_t>(n));
    return s;
}

std::string read_file(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string bytes = read_all(fd);
    close(fd);
    return bytes;
}

namespace {

// Removed only by the process that made it: a child forked to run the
// program never gets as far as this program's exit.
struct TestFolder {
    std::string path;
    pid_t owner = 0;
    ~TestFolder() { remove(); }
    void remove()
    {
        // Clearing the path makes a second call harmless, as when the destructor follows an
        // explicit removal.
        if (!path.empty() && owner == getpid()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
            path.clear();
        }
    }
} folder;

}  // namespace

const std::string& test_folder()
{
    if (folder.path.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/hexsuf-test-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable copy that includes the
        // terminating null.
        std::vector<char> name(pattern.begin(), pattern.end() + 1);
        check(mkdtemp(name.data()) != nullptr, "mkdtemp");
        folder.path = name.data();
        folder.owner = getpid();
    }
    return folder.path;
}

std::string temp_file(const std::string& contents)
{
    std::string pattern = test_folder() + "/file-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end() + 1);
    int fd = mkstemp(name.data());
    check(fd >= 0, "mkstemp");
    std::string path = name.data();
    check(write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()),
          "write");
    close(fd);
    return path;
}

Result run(const std::string& input, Via via, const std::vector<std::string>& env)
{
    if (via == Via::pipes)
        return run_pipes(input, {}, env);
    std::string in_path = temp_file(input), out_path = temp_file(""), err_path = temp_file("");
    int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(out_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int err = open(err_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    check(in >= 0 && out >= 0 && err >= 0, "open");
    Result r;
    // Files take all the output without a reader, so the child can be waited for first and its
    // output read afterwards.
    r.status = wait_status(spawn(in, out, err, env));
    close(in);
    close(out);
    close(err);
    for (auto [path, into] : {std::pair{&out_path, &r.out}, std::pair{&err_path, &r.err}}) {
        int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
        *into = read_all(fd);
        close(fd);
    }
    for (const std::string& p : {in_path, out_path, err_path})
        unlink(p.c_str());
    return r;
}

Result run_chunked(const std::string& input, const std::vector<size_t>& sizes,
                   const std::vector<std::string>& env)
{
    return run_pipes(input, sizes, env);
}

std::string shown(const std::string& bytes)
{
    std::string s;
    // Unsigned matters: as a negative char, byte 0xFF would print as more than two hex digits. A
    // CR followed by 0x1A is shown as [CR][1A].
    for (unsigned char c : bytes) {
        if (c == '\r')
            s += "[CR]";
        else if (c == '\n')
            s += "[LF]";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "[%02X]", c);
            s += hex;
        } else
            s += static_cast<char>(c);
    }
    return s;
}

bool open_terminal(int& master, int& terminal)
{
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
        return false;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    return true;
}

std::vector<std::string> preload(const std::string& library)
{
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole string is the name.
    std::string name = library.substr(library.rfind('/') + 1);
    std::string where = test_folder() + "/preload";
    std::string link = where + "/" + name;
    if (access(link.c_str(), F_OK) != 0) {
        // The result is not checked because the folder may exist from an earlier library; if it
        // could not be made, symlink fails and reports it.
        mkdir(where.c_str(), 0700);
        check(symlink(library.c_str(), link.c_str()) == 0, "symlink");
    }
    return {"LD_PRELOAD=" + name, "LD_LIBRARY_PATH=" + where};
}

std::string shell_quoted(const std::string& s)
{
    std::string q = "'";
    // For example, it's becomes 'it'\''s', and an empty string becomes ''.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

namespace {

// GoogleTest holds its lock while it reports a result: the test's name is
// kept from its start.
class NoSkips : public testing::EmptyTestEventListener {
    std::string test;
    void OnTestStart(const testing::TestInfo& info) override
    {
        test = std::string(info.test_suite_name()) + "." + info.name();
    }
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.skipped())
            return;
        std::printf("%s skipped, which no test here may: configure lists what cannot run as not run\n",
                    test.c_str());
        // _Exit neither flushes stdio nor runs static destructors, so the message is flushed and
        // the folder removed by hand first.
        std::fflush(stdout);
        folder.remove();
        std::_Exit(1);
    }
};

}  // namespace

void fail_on_skips()
{
    // The listener list takes ownership of the object. Call this before RUN_ALL_TESTS, as main
    // does, so that the listener hears every test start.
    testing::UnitTest::GetInstance()->listeners().Append(new NoSkips);
}
