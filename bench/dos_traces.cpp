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
#include <string>

#include "../tests/dos/bus.h"
#include "../tests/dos/traces/trace_line.h"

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
        TraceLine t;
        if (!read_trace_line(line, t))
            continue;
        const unsigned char* bytes = t.bytes.data();
        unsigned size = static_cast<unsigned>(t.bytes.size());
        const std::string& form = t.form;
        const Registers& r = t.r;
        Error& e = forms[form];
        Clocks c;
        std::string why;
        if (!clocks_8086(bytes, size, c, why)) {
            e.uncovered = true;
            continue;
        }
        int table = static_cast<int>((c.jump && t.taken ? c.taken : c.base) + c.per_bit * (r.cx & 0xFF));
        BusModel bus(false);
        bus.start_full(t.ip, t.queued);
        e.by_table |= !bus.run(bytes, size, t.ip, r, t.taken, t.target, why);
        int model = static_cast<int>(bus.next_first_byte());
        e.add(table - t.clocks, model - t.clocks);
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
