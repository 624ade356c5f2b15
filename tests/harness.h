#pragma once

#include <string>
#include <vector>

// Runs the real hexsuf binary and collects what it did.

struct Result {
    std::string out;
    std::string err;
    int status;  // exit status, or 128 + signal number
};

enum class Via { files, pipes };

inline const char* via_name(Via via) { return via == Via::files ? "files" : "pipes"; }

// The program that the runs start and its arguments: hexsuf itself, or
// hexsuf.exe under wine. Its first word is a path.
extern std::vector<std::string> hexsuf_command;

// A small fixed environment, so that runs do not depend on the caller's.
std::vector<std::string> plain_env();

// stdin and stdout redirected to files, or both pipes.
Result run(const std::string& input, Via via, const std::vector<std::string>& env = plain_env());

// Through pipes, with the input delivered in pieces of the given sizes
// (the last size repeats): each piece is written only once the program has
// read the one before, so that every piece arrives as a read of its own.
Result run_chunked(const std::string& input, const std::vector<size_t>& sizes,
                   const std::vector<std::string>& env = plain_env());

// Starts hexsuf on the given descriptors (-1: leave that one closed).
int spawn(int in_fd, int out_fd, int err_fd, const std::vector<std::string>& env = plain_env());

// Waits for the process and returns its status as in Result.
int wait_status(int pid);

// Feeds input to the program through a pipe, reads the first `head` bytes
// of its output, then closes the output like `head -c` and writes the rest.
struct Abandoned {
    std::string head;
    bool writer_cut_off;
    std::string err;
    int status;
};
Abandoned run_with_reader_that_goes_away(const std::string& input, size_t head,
                                         const std::vector<std::string>& env = plain_env());

std::string read_all(int fd);
// The bytes of a file, or "" when it cannot be read.
std::string read_file(const std::string& path);

// This test program's own folder, made under TMPDIR (or /tmp) when first
// asked for, and removed with all it holds when the program ends, whether
// its tests passed or failed. Every file a test makes goes in it.
const std::string& test_folder();
// A new file in test_folder() that holds contents.
std::string temp_file(const std::string& contents);

// Bytes shown with control bytes spelled out, for readable failures.
std::string shown(const std::string& bytes);


// A pseudo-terminal: its master end and the terminal, both closed on exec,
// so that no child but the one given the terminal holds it. False if it
// cannot be had.
bool open_terminal(int& master, int& terminal);

// The settings that preload the shared library at `library`. The loader
// splits LD_PRELOAD at spaces and colons, and test_folder() may hold
// either: LD_PRELOAD names a link to the library by its file name alone,
// and LD_LIBRARY_PATH, which is split at colons only, says where it is.
std::vector<std::string> preload(const std::string& library);

// s as one word for sh: in single quotes, each quote in it closed, escaped
// and opened again.
std::string shell_quoted(const std::string& s);

// From now on, a test that skips ends the program with status 1 before
// GoogleTest can print it as skipped, which CTest would count as not run:
// a test here never skips, for configure lists what cannot run here as
// not run, with why, and says so in its summary.
void fail_on_skips();
