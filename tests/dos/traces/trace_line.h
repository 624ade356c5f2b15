#pragma once

// One test of the real 8086's traces, as a line of extract.py's:
//   FORM BYTES IP QUEUED TARGET TAKEN AX BX CX DX SI DI BP SP CLOCKS

#include <sstream>
#include <string>
#include <vector>

#include "../clocks.h"

struct TraceLine {
    std::string form;                 // the trace file's name and the instruction's, as 8A_mov
    std::vector<unsigned char> bytes; // the instruction
    unsigned ip = 0, queued = 0, target = 0;
    int taken = 0;                    // 1 where it emptied the queue
    Registers r;
    int clocks = 0;                   // its real time
};

inline bool read_trace_line(const std::string& line, TraceLine& t)
{
    std::istringstream in(line);
    std::string hex;
    if (!(in >> t.form >> hex >> t.ip >> t.queued >> t.target >> t.taken >> t.r.ax >> t.r.bx >> t.r.cx >> t.r.dx >>
          t.r.si >> t.r.di >> t.r.bp >> t.r.sp >> t.clocks) ||
        hex.size() % 2 || hex.size() > 32)
        return false;
    t.bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
        t.bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return true;
}
