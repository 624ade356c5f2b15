#pragma once

// A small MS-DOS for tests: runs a .COM image on an emulated CPU, serves
// the DOS calls that hexsuf makes from byte strings, and fails the run on
// any other call or on an instruction the 8086 does not have.

#include <string>
#include <vector>

struct DosSetup {
    std::string input;           // what handle 0 holds
    std::vector<size_t> pieces;  // at most this much a read, the last size repeating; empty: as asked
    int failing_read = -1;       // this read (0 first) fails through the carry flag, and every one after
    bool device_output = false;  // handle 1 is a character device, not a file
    size_t write_limit = 0;      // a write takes at most this many bytes; 0: all
    int failing_write = -1;      // this write to handle 1 (0 first) fails
    std::string environment;     // the environment block, at PSP:2Ch; "" gives an empty block
    unsigned sp = 0xFFFE;        // where the stack starts, as DOS sets it from the memory it gives
};

struct DosRun {
    std::string out;                  // handle 1
    std::string err;                  // handle 2
    int status = -1;                  // from INT 21h AH=4Ch, or 0 from INT 20h; -1 if it never ended
    std::vector<unsigned> reads;      // the count each read asked for
    std::vector<unsigned> writes;     // the count each write to handle 1 asked for
    std::string fault;                // why the run is not a program's honest run, or ""
    unsigned long long instructions = 0;
    unsigned long long clocks = 0;    // on an 8086, the program's own, from Intel's table
    std::string clock_fault;          // an instruction that the table does not cover, or ""
};

// Loads the image once; each run starts it afresh behind a new PSP.
class DosHost {
public:
    explicit DosHost(const std::string& image);
    ~DosHost();
    DosHost(const DosHost&) = delete;
    DosHost& operator=(const DosHost&) = delete;

    DosRun run(const DosSetup& setup);

    // From now on, each run adds one to counters[i] for each pair of
    // instructions executed one after the other, i a hash of their
    // addresses: the program's own coverage, for a fuzzer.
    void count_edges(unsigned char* counters, size_t count);

    // Whether the host can run at all: false when built without the
    // emulator. why() then says what is missing.
    static bool available();
    static const char* why();

    struct Engine;

private:
    Engine* engine;
};

// The bytes of a file, or "" when it cannot be read.
std::string read_image(const std::string& path);
