// The exhaustive check (exhaustive.h) of HEXSUF.COM, in the tests' DOS
// host, to a file, to the console and to NUL. Its fast form puts the text
// at every offset of the program's 1,536-byte output ring, and so of its
// 512-byte read buffer three times over.
//   exhaustive_dos [--order N] [--part K/M]
// Without --order, the fast form that the test command runs. HEXSUF_COM
// in the environment names another image.

#include <cstdio>
#include <cstdlib>

#include "dos/host.h"
#include "exhaustive.h"

int main(int argc, char** argv)
{
    Options o;
    if (!parse_options(argc, argv, fast_dos, o)) {
        std::fprintf(stderr, "usage: %s [--order N] [--part K/M]\n", argv[0]);
        return 2;
    }
    const char* path = std::getenv("HEXSUF_COM");
    std::string image = read_image(path && *path ? path : HEXSUF_COM);
    if (image.empty()) {
        std::fprintf(stderr, "%s: cannot read the image\n", argv[0]);
        return 1;
    }
    DosHost host(image);
    return check_all(argv[0], dos_classes, dos_compares, dos_boundaries, o, {Output::file, Output::device, Output::null_device},
                     [&host](const Run& r) {
                         DosSetup s;
                         s.input = r.input;
                         s.pieces = r.pieces;
                         s.output = r.output == Output::file     ? DosSetup::file
                                    : r.output == Output::device ? DosSetup::device
                                                                 : DosSetup::null_device;
                         DosRun d = host.run(s);
                         Seen seen{d.out, d.err, d.status, {}, d.reads.size()};
                         for (unsigned w : d.writes)
                             seen.writes.push_back(w);
                         // What the host refuses, an instruction or a call, is a fault of the run.
                         if (!d.fault.empty())
                             seen.err += "[host: " + d.fault + "]";
                         for (unsigned asked : d.reads)
                             if (asked != 512)
                                 seen.err += "[a read of " + std::to_string(asked) + "]";
                         if (d.closed != (r.output == Output::file))
                             seen.err += d.closed ? "[a device closed]" : "[the file not closed]";
                         return seen;
                     });
}
