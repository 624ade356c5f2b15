#pragma once

// The clocks of an 8086 or an 8088 at the level of its bus, fitted to a
// real 8086's bus traces (bench/dos_traces, and the DosBus tests):
//
// - The bus interface unit runs 4-clock bus cycles (T1 to T4) and keeps a
//   prefetch queue: 6 bytes on the 8086, fetched a word at a time from an
//   even address (a byte from an odd one); 4 on the 8088, a byte at a
//   time. A fetch starts 2 clocks after a read from the queue leaves room
//   for it, or right after the bus cycle before it. A fetched byte can be
//   read from the queue 2 clocks after its T4.
// - The execution unit reads each instruction's bytes from the queue at
//   the clocks its microcode does (a ModR/M byte 1 clock after the first,
//   an immediate 2), and asks for its own bus cycles. One asked for before
//   the T4 of a cycle under way follows it at once; otherwise it starts 2
//   clocks after it is asked for, and no sooner than 3 after that T4. A
//   word at an odd address, and every word on the 8088, takes two cycles.
// - A jump, call or return stops further fetches, and empties the queue
//   once the fetch under way has ended (5 clocks after its T4, or 2 after
//   the T4 of the unit's own read). Fetching starts afresh at the target
//   2 clocks later.
//
// Each form's own times (when it asks for the bus, when it is done) are
// in eu_steps, in bus.cpp. A form not there is counted by Intel's table,
// as the instruction's time with no bus cycles of its own, and listed.

#include <deque>
#include <string>
#include <vector>

#include "clocks.h"

// Whether the opcode is followed by a ModR/M byte (of those the program
// can run: no 186 forms).
bool has_modrm(unsigned op);

class BusModel {
public:
    explicit BusModel(bool i8088);

    // An empty queue, fetching from ip, at clock 0.
    void start(unsigned ip);
    // As a trace starts: `queued` bytes of code at ip already in the queue.
    void start_full(unsigned ip, unsigned queued);

    // Runs the instruction in bytes[0, size) at ip, with the registers as
    // they are before it; taken says whether it went elsewhere than the
    // next instruction, and then target is where. The instruction's first
    // byte is read as soon as the unit is free and the byte is there.
    // Returns false, with why, when its form is counted by the table.
    bool run(const unsigned char* bytes, unsigned size, unsigned ip, const Registers& r, bool taken,
             unsigned target, std::string& why);

    // The next repetition of the REP string instruction in bytes[0, size),
    // counted by the table as the unit being busy, with the registers as
    // they are before it.
    void repeat(const unsigned char* bytes, unsigned size, const Registers& r);

    // The clock at which the next instruction's first byte can be read, as
    // far as the unit is concerned: where the last run left it.
    long long ready() const { return eu_ready; }
    // The clock at which the next instruction's first byte is read.
    long long next_first_byte();

    struct Step;  // what the execution unit does, in bus.cpp

private:
    bool i8088;
    unsigned queue_size;
    std::deque<long long> queue;  // the clock each queued byte can be read from
    unsigned fetch_ip = 0;
    long long t4 = -1000, prefetch_t4 = -1000, eu_t4 = -1000;
    long long room_at = -1000;     // when the queue last came to have room for a fetch
    long long suspended_at = -1;   // fetches start no later than this; -1: none stopped
    long long eu_ready = 0;        // when the unit can read the next first byte

    unsigned fetch_size() const;
    bool full() const;
    void fetch_until(long long until, long long request = -1);
    long long read_byte(long long at);
    long long eu_cycle(long long request, bool follows);
    long long flush(long long at, unsigned target);
    long long split_words(const unsigned char* bytes, unsigned size, const Registers& r);
    void table_time(const unsigned char* bytes, unsigned size, const Registers& r, long long first,
                    std::string& why);
};
