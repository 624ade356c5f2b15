#pragma once

// What an instruction costs on an 8086, in clocks, from Intel's table for
// the 8086: the base time, the time to form a memory operand's effective
// address, and for a segment override 2 more. Odd-address word transfers
// and the wait for the instruction queue are not counted.

#include <string>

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
