#pragma once

// A small MS-DOS for tests: runs a .COM image on an emulated CPU, serves
// the DOS calls that hexsuf makes from byte strings, and fails the run on
// any other call or on an instruction the 8086 does not have. What it
// watches beyond that, the program's edges for a fuzzer, its clocks on an
// 8086 for a benchmark and its use of memory, it watches only when asked.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

struct DosSetup {
    std::string input;           // what handle 0 holds
    std::vector<size_t> pieces;  // at most this much a read, the last size repeating; empty: as asked
    int failing_read = -1;       // this read (0 first) fails through the carry flag, and every one after
    unsigned read_error = 5;     // the code such a read gives in AX
    enum Output { file, device, null_device } output = file;  // what handle 1 is
    size_t write_limit = 0;      // a write takes at most this many bytes; 0: all
    int failing_write = -1;      // this write to handle 1 (0 first) fails through the carry flag
    unsigned write_error = 5;    // the code such a write gives in AX
    size_t disk_room = ~size_t(0);  // handle 1 takes this many bytes in all; then writes move fewer, then none
    int close_error = -1;        // closing handle 1 fails with this code, as when DOS cannot write out
                                 // what it holds; -1: it succeeds
    int extended_error = -1;     // what INT 21h 59h gives as the cause of the last failure; -1: the
                                 // code that the failed call gave, as for most failures
    int device_info_error = -1;  // INT 21h 4400h fails with this code; -1: it gives the device information
    unsigned dos_major = 5;      // the version INT 21h 30h gives: major, minor 0; under 2, DOS 1,
                                 // which answers AL 0 and has no handle calls
    std::string environment;     // the environment block, at PSP:2Ch; "" gives an empty block
    unsigned sp = 0xFFFE;        // where the stack starts, as DOS sets it from the memory it gives; 0 is
                                 // the top of the segment
    unsigned paragraphs = 0x1000;  // the memory block DOS gave, from the PSP: its end is at PSP:2. No
                                   // run may write past it.
};

struct DosRun {
    std::string out;                  // handle 1
    std::string err;                  // handle 2
    int status = -1;                  // from INT 21h AH=4Ch, or 0 from INT 20h; -1 if it never ended
    std::vector<unsigned> reads;      // the count each read asked for
    std::vector<unsigned> writes;     // the count each write to handle 1 asked for
    bool closed = false;              // the program closed handle 1
    std::string fault;                // why the run is not a program's honest run, or ""
    unsigned highest_write = 0;       // with watch_memory: the highest offset written in the segment
                                      // past the image, but through the stack; 0: none
    unsigned lowest_sp = 0x10000;     // with watch_memory: the lowest the stack reached: pushes, calls
                                      // and the 6 bytes of each INT 21h's own frame; SP 0 is 10000h
    unsigned long long blocks = 0;    // blocks of straight-line code run
    unsigned long long clocks = 0;    // with count_clocks: on an 8086, the program's own, from Intel's table
    unsigned long long clocks_8086 = 0;  // the same by the bus model (dos/bus.h), fitted to a real 8086
    unsigned long long clocks_8088 = 0;  // and on an 8088, by the same model behind its byte-wide bus
    std::set<std::string> table_forms;   // the forms the bus model counts by the table
    std::string clock_fault;          // with count_clocks: an instruction the table does not cover, or ""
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
    // blocks run one after the other, i a hash of their addresses: the
    // program's own coverage, for a fuzzer.
    void count_edges(unsigned char* counters, size_t count);

    // From now on, each run counts the clocks that an 8086 and an 8088
    // spend on the program's own instructions. It watches every
    // instruction, so a run takes several times as long.
    void count_clocks();

    // From now on, each run records the highest offset it writes but
    // through the stack, and the lowest the stack reaches. It reads SP at
    // every store, so a run takes about a tenth longer.
    void watch_memory();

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
