// Runs HEXSUF.COM in the tests' emulated DOS on a file and prints the
// clocks of the program's own instructions per input byte, three ways (see
// tests/dos/host.cpp): on an 8086 from Intel's table, and by the bus model
// on an 8086 and on an 8088; then, on a line of their own, the forms that
// the bus model counts by the table. It checks the output against the
// model's.
//   dos_clocks HEXSUF.COM FILE

#include <cstdio>

#include "../tests/dos/host.h"
#include "../tests/model.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dos_clocks HEXSUF.COM FILE\n");
        return 2;
    }
    DosHost host(read_image(argv[1]));
    host.count_clocks();
    DosSetup setup;
    setup.input = read_image(argv[2]);
    DosRun r = host.run(setup);
    if (!r.fault.empty() || !r.clock_fault.empty() || r.status != 255 || r.out != model(setup.input)) {
        std::fprintf(stderr, "dos_clocks: the run went wrong: %s%s\n", r.fault.c_str(), r.clock_fault.c_str());
        return 1;
    }
    double size = static_cast<double>(setup.input.size());
    std::printf("%.1f %.1f %.1f\n", static_cast<double>(r.clocks) / size, static_cast<double>(r.clocks_8086) / size,
                static_cast<double>(r.clocks_8088) / size);
    for (const std::string& form : r.table_forms)
        std::printf("%s ", form.c_str());
    std::printf("\n");
    return 0;
}
