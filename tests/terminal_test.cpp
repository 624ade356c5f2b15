// hexsuf at a terminal, through a pseudo-terminal: input comes a line at a
// time, and output to a terminal is written as soon as it is produced.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "cases.h"
#include "harness.h"

namespace {

struct Pty {
    int master = -1, slave = -1;
    Pty()
    {
        termios t{};
        cfmakeraw(&t);
        // Line at a time with Ctrl-D for the end, as at a shell prompt, but
        // no echo and no output translation, so that the master sees exactly
        // the bytes hexsuf writes.
        t.c_lflag = ICANON;
        t.c_cc[VEOF] = 4;
        t.c_cc[VMIN] = 1;
        EXPECT_EQ(openpty(&master, &slave, nullptr, &t, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~Pty()
    {
        close(master);
        if (slave >= 0)
            close(slave);
    }
    void close_slave()
    {
        close(slave);
        slave = -1;
    }
    // What the terminal shows within the given time.
    std::string shows(int ms)
    {
        std::string s;
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            s.append(buf, static_cast<size_t>(n));
            ms = 50;  // the rest of a burst follows at once
        }
        return s;
    }
    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
};

TEST(Terminal, ConvertsEachLineWhenEnterIsPressed)
{
    Pty tty;
    int pid = spawn(tty.slave, tty.slave, tty.slave);
    tty.close_slave();
    tty.type("mov ax,#1F");
    EXPECT_EQ(tty.shows(300), "") << "nothing may show before Enter";
    tty.type("\n");
    EXPECT_EQ(tty.shows(2000), "mov ax,01FH\r\n");
    tty.type("#ff\n");
    EXPECT_EQ(tty.shows(2000), "0ffH\r\n");
    tty.type("\x04");
    EXPECT_EQ(wait_status(pid), 255);
}

TEST(Terminal, EndOfInputClosesAnOpenNumber)
{
    Pty tty;
    int pid = spawn(tty.slave, tty.slave, tty.slave);
    tty.close_slave();
    tty.type("#1");
    tty.type("\x04");  // sends the partial line; hexsuf now holds an open number
    EXPECT_EQ(tty.shows(2000), "01");
    tty.type("\x04");  // at the start of a line: the end of the input
    EXPECT_EQ(tty.shows(2000), "H");
    EXPECT_EQ(wait_status(pid), 255);
}

TEST(Terminal, OutputToTerminalIsUnbufferedWhenInputIsAPipe)
{
    Pty tty;
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    int pid = spawn(in[0], tty.slave, tty.slave);
    close(in[0]);
    tty.close_slave();
    ASSERT_EQ(write(in[1], "#1", 2), 2);
    EXPECT_EQ(tty.shows(2000), "01") << "output must not wait for a full buffer";
    close(in[1]);
    EXPECT_EQ(tty.shows(2000), "H");
    EXPECT_EQ(wait_status(pid), 255);
}

// Output to a terminal goes through the character loop, not the chunk
// path that files and pipes take: the whole table, through it.
TEST(Terminal, ConversionTableToATerminal)
{
    for (const Case& c : cases_across_buffers()) {
        Pty tty;
        int in = open(temp_file(c.in).c_str(), O_RDONLY | O_CLOEXEC);
        int pid = spawn(in, tty.slave, -1);
        close(in);
        tty.close_slave();
        std::string shown_out;
        char buf[4096];
        // The terminal ends when hexsuf, its last user, closes it.
        for (ssize_t n; (n = read(tty.master, buf, sizeof buf)) > 0;)
            shown_out.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(shown(shown_out), shown(c.out)) << c.name;
        EXPECT_EQ(wait_status(pid), 255) << c.name;
    }
}

}  // namespace
