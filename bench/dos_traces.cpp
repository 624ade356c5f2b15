// The DOS host's clock counts against a real 8086: reads the lines that
// tests/dos/traces/extract.py writes, one a test, and prints for each form
// the mean and largest of the count less the real time: by Intel's table,
// and by the bus model (tests/dos/bus.cpp), with how many of its counts
// are exact and whether it counts the form by the table.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "../tests/dos/bus.h"

namespace {

struct Error {
    int tests = 0, exact = 0;
    double table_sum = 0, bus_sum = 0;
    int table_largest = 0, bus_largest = 0;
    bool by_table = false, uncovered = false;

    void add(int table, int bus)
    {
        tests++;
        exact += bus == 0;
        table_sum += table;
        bus_sum += bus;
        if (std::abs(table) > std::abs(table_largest))
            table_largest = table;
        if (std::abs(bus) > std::abs(bus_largest))
            bus_largest = bus;
    }
};

}  // namespace

int main()
{
    std::map<std::string, Error> forms;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string form, hex;
        unsigned ip = 0, queued = 0, target = 0;
        int taken = 0, real = 0;
        Registers r;
        if (!(in >> form >> hex >> ip >> queued >> target >> taken >> r.ax >> r.bx >> r.cx >> r.dx >> r.si >> r.di >>
              r.bp >> r.sp >> real))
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
        if (!clocks_8086(bytes, size, c, why)) {
            e.uncovered = true;
            continue;
        }
        int table = static_cast<int>((c.jump && taken ? c.taken : c.base) + c.per_bit * (r.cx & 0xFF));
        BusModel bus(false);
        bus.start_full(ip, queued);
        e.by_table |= !bus.run(bytes, size, ip, r, taken, target, why);
        int model = static_cast<int>(bus.next_first_byte());
        e.add(table - real, model - real);
    }
    std::printf("| form | tests | table - real, mean | largest | bus model - real, mean | largest | exact |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& [form, e] : forms) {
        if (!e.tests)
            continue;
        std::string shown = form;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        std::printf("| %s | %d | %+.2f | %+d | %+.2f | %+d | %d%%%s |\n", shown.c_str(), e.tests, e.table_sum / e.tests,
                    e.table_largest, e.bus_sum / e.tests, e.bus_largest, 100 * e.exact / e.tests,
                    e.by_table ? ", by the table" : "");
    }
    return 0;
}
