// libFuzzer target: HEXSUF.COM itself, the 8086 code that ships, in the
// tests' emulated DOS, on any input, read in pieces of the fuzzer's
// choosing and written to a file or to a character device. The bytes and
// the status must be the model's, every instruction one the 8086 has, and
// the reads and writes of the streams' pattern.
//
// The image is $HEXSUF_COM when that is set, else the one the build made.
//
// Input: byte 0 picks the output (its low three bits: 1 a character
// device, 2 NUL, else a file; bit 3: writes that come short) and, with
// byte 1, seeds the sizes of the reads; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../dos/host.h"
#include "../model.h"
#include "difference.h"

namespace {

DosHost* host;

// libFuzzer sees only the coverage of code compiled for it, not that of
// the 8086 code in the emulator: the host counts the program's own edges
// into counters that libFuzzer reads as well.
__attribute__((used, section("__libfuzzer_extra_counters"))) unsigned char program_edges[4096];

void fail(const char* what, const DosRun& r)
{
    std::printf("fuzz_dos: %s (%s)\n", what, r.fault.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* path = std::getenv("HEXSUF_COM");
    if (!path || !*path)
        path = HEXSUF_COM;
    std::string image = read_image(path);
    if (image.empty()) {
        std::printf("fuzz_dos: no image at %s: build HEXSUF.COM or set HEXSUF_COM\n", path);
        std::exit(2);
    }
    host = new DosHost(image);
    host->count_edges(program_edges, sizeof program_edges);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    DosSetup s;
    // A device costs the emulator a call for every byte: one run in eight.
    s.output = (data[0] & 7) == 1 ? DosSetup::device : (data[0] & 7) == 2 ? DosSetup::null_device : DosSetup::file;
    unsigned random = data[0] * 256u + data[1];
    for (int i = 0; i < 16; i++) {
        random = random * 1103515245u + 12345u;
        unsigned r = random >> 16;
        // Mostly small pieces, sometimes a whole buffer.
        s.pieces.push_back(r % 4 == 0 ? 512 : 1 + r / 4 % 40);
    }
    if (data[0] & 8)
        s.write_limit = 1 + data[1] % 37;
    s.input.assign(reinterpret_cast<const char*>(data + 2), size - 2);

    DosRun r = host->run(s);
    if (!r.fault.empty())
        fail("the run went wrong", r);
    if (r.out != model(s.input)) {
        print_difference(model(s.input), r.out);
        fail("the output differs from the model's", r);
    }
    if (r.status != 255 || !r.err.empty())
        fail("the status is not 255, or something went to standard error", r);
    for (unsigned asked : r.reads)
        if (asked != 512)
            fail("a read that is not of 512 bytes", r);
    if (!s.write_limit)
        for (size_t i = 0; i < r.writes.size(); i++)
            if (s.output == DosSetup::device ? r.writes[i] != 1 : (i + 1 < r.writes.size() && r.writes[i] != 512))
                fail("a write of the wrong size", r);
    return 0;
}
