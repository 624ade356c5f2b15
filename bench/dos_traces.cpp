// The clock count of tests/dos/clocks.cpp against a real 8086: reads one
// line a test (as bench/dos_traces writes them from the traces' JSON),
//   FORM HEXBYTES TAKEN REAL AX BX CX DX SI DI BP SP
// FORM the opcode and its name, as 8A_mov,
// TAKEN 1 where the instruction jumped, REAL the clocks the real CPU
// spent, and prints for each form the mean and largest of the real time
// less the count's, by Intel's table and with the odd-address words.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "../tests/dos/clocks.h"

namespace {

struct Error {
    int tests = 0, not_covered = 0;
    double table_sum = 0, odd_sum = 0;
    int table_largest = 0, odd_largest = 0;

    void add(int table, int odd)
    {
        tests++;
        table_sum += table;
        odd_sum += odd;
        if (std::abs(table) > std::abs(table_largest))
            table_largest = table;
        if (std::abs(odd) > std::abs(odd_largest))
            odd_largest = odd;
    }
};

}  // namespace

int main()
{
    std::map<std::string, Error> forms;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string form, hex;
        int taken = 0, real = 0;
        Registers r;
        if (!(in >> form >> hex >> taken >> real >> r.ax >> r.bx >> r.cx >> r.dx >> r.si >> r.di >> r.bp >> r.sp))
            continue;
        unsigned char bytes[16];
        unsigned size = static_cast<unsigned>(hex.size() / 2);
        if (size > sizeof bytes)
            continue;
        for (unsigned i = 0; i < size; i++)
            bytes[i] = static_cast<unsigned char>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
        Error& e = forms[form];
        Clocks c;
        std::string why;
        std::vector<Transfer> transfers;
        if (!clocks_8086(bytes, size, c, why) || !transfers_8086(bytes, size, r, transfers, why)) {
            e.not_covered++;
            continue;
        }
        int table = static_cast<int>((c.jump && taken ? c.taken : c.base) + c.per_bit * (r.cx & 0xFF));
        int odd = 0;
        for (const Transfer& t : transfers)
            odd += t.word && (t.offset & 1) ? 4 : 0;
        e.add(real - table, real - table - odd);
    }
    std::printf("| form | tests | real - table, mean | largest | real - odd words counted, mean | largest |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const auto& [form, e] : forms) {
        if (!e.tests)
            continue;
        std::string shown = form;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        std::printf("| %s | %d | %+.2f | %+d | %+.2f | %+d |%s\n", shown.c_str(), e.tests, e.table_sum / e.tests,
                    e.table_largest, e.odd_sum / e.tests, e.odd_largest,
                    e.not_covered ? " some not covered" : "");
    }
    return 0;
}
