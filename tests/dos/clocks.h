#pragma once

// What an instruction costs on an 8086, in clocks, from Intel's table for
// the 8086: the base time, the time to form a memory operand's effective
// address, and for a segment override 2 more. What it moves to and from
// memory comes apart, in transfers_8086, so that the word transfers at an
// odd address (4 clocks more each on an 8086) and the 8088's byte-wide bus
// can be counted from it.

#include <string>
#include <vector>

struct Clocks {
    unsigned base = 0;     // the time; for a jump, when it does not jump
    bool jump = false;     // a conditional jump or a loop: taken costs more
    unsigned taken = 0;    // the time when it jumps
    bool rep = false;      // a string instruction with a REP prefix
    unsigned per_rep = 0;  // its time for each repetition, beyond the set-up in base
    unsigned per_bit = 0;  // a shift by CL: the time for each bit
};

// The clocks of the instruction in bytes[0, size), or false, with why,
// for one that the table here does not cover: the count does not guess.
bool clocks_8086(const unsigned char* bytes, unsigned size, Clocks& clocks, std::string& why);

// The registers before an instruction runs, as far as its memory operands
// need them. A .COM program has one segment: an offset's parity is its
// address's.
struct Registers {
    unsigned ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
};

// One read or write of memory: its offset, and whether it is a word.
struct Transfer {
    unsigned offset;
    bool word;
};

// Appends to out what the instruction in bytes[0, size) reads and writes,
// one repetition of a string instruction, INT's pushes and its vector
// included; false, with why, for one it does not cover.
bool transfers_8086(const unsigned char* bytes, unsigned size, const Registers& r, std::vector<Transfer>& out,
                    std::string& why);
