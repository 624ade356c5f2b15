// HEXSUF.COM, the 8086 code that ships, in a small emulated DOS: the case
// table, the start-up's limits, failing, short and full reads and writes,
// output to a device and to NUL, and every short input. Each instruction
// it runs must be one the 8086 has, and it may make no DOS call but its
// own four. Built only where configure found the emulator and HEXSUF.COM:
// elsewhere CTest lists it as not run, with why.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "cases.h"
#include "dos/bus.h"
#include "dos/clocks.h"
#include "dos/host.h"
#include "harness.h"
#include "model.h"
#include "short_inputs.h"

namespace {

const std::string image = read_image(HEXSUF_COM);

DosHost& host()
{
    static DosHost h(image);
    return h;
}

DosRun run(const std::string& input)
{
    DosSetup s;
    s.input = input;
    return host().run(s);
}

// An environment block of exactly `size` bytes: one NAME=value string, its
// NUL and the NUL that ends the block.
std::string environment_of(size_t size)
{
    std::string block = "PATH=" + std::string(size - 7, 'x');
    block += '\0';
    block += '\0';
    return block;
}

std::string hex_byte(unsigned char b)
{
    char s[4];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

// The value of a symbol in the assembler's map of the image, or 0.
unsigned map_value(const std::string& name)
{
    std::ifstream map(HEXSUF_COM_MAP);
    std::string line;
    while (std::getline(map, line)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (!w.empty() && w.back() == name && w.size() >= 2)
            return static_cast<unsigned>(std::stoul(w[w.size() - 2], nullptr, 16));
    }
    return 0;
}

// The program started and converted "#1F;\n".
void expect_converted(const DosRun& r, const char* run)
{
    SCOPED_TRACE(run);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, "01FH;\r\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

// The program did not start: the report, status 3, and nothing read.
void expect_start_failure(const DosRun& r, const char* run)
{
    SCOPED_TRACE(run);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.err, "Abnormal program termination\r\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.reads.empty()) << "the program read its input";
}

// To a file, and to the console, where each byte leaves as it is made.
TEST(DosHost, CaseTableAndInputsAcrossBuffers)
{
    for (DosSetup::Output output : {DosSetup::file, DosSetup::device}) {
        for (const Case& c : cases_across_buffers()) {
            DosSetup s;
            s.input = c.in;
            s.output = output;
            DosRun r = host().run(s);
            std::string what = std::string(c.name) + (output == DosSetup::file ? " to a file" : " to the console");
            EXPECT_EQ(r.fault, "") << what;
            EXPECT_EQ(r.out, c.out) << what << ": " << shown(c.in);
            EXPECT_EQ(r.status, 255) << what;
            EXPECT_EQ(r.err, "") << what;
            for (unsigned asked : r.reads)
                EXPECT_EQ(asked, 512u) << what << ": every read asks for a whole buffer";
            for (size_t i = 0; i + 1 < r.writes.size(); i++)
                EXPECT_EQ(r.writes[i], output == DosSetup::file ? 512u : 1u) << what;
        }
    }
}

TEST(DosHost, InputInPiecesOfEverySize)
{
    const std::string in = cases_across_buffers().back().in + "#1\r\n#2\r\n#3 ##\r\r\n";
    for (size_t piece = 1; piece <= 70; piece++) {
        DosSetup s;
        s.input = in;
        s.pieces = {piece};
        DosRun r = host().run(s);
        EXPECT_EQ(r.fault, "") << piece;
        EXPECT_EQ(r.out, model(in)) << "reads of " << piece;
        EXPECT_EQ(r.status, 255) << piece;
    }
}

// Output many times the size of the program's output buffer, which it
// uses as a ring, from inputs that grow on the way out by every ratio up
// to two, read whole and in pieces: the bytes, and only whole writes but
// the last.
TEST(DosHost, OutputManyTimesItsBuffer)
{
    std::string lines, numbers;
    for (int i = 0; lines.size() < 40000; i++)
        lines += std::string(i % 23, 'a') + "\t#" + std::to_string(i * 7919 % 100000) + (i % 5 ? "\r\n" : "\n");
    for (int i = 0; numbers.size() < 40000; i++)
        numbers += "#" + std::string(i % 4, 'F') + (i % 7 ? "," : "\n");
    const std::string inputs[] = {lines, numbers, std::string(20000, '\n'), [] {
        std::string s;
        while (s.size() < 30000)
            s += "#\n";
        return s;
    }()};
    for (const std::string& in : inputs) {
        for (std::vector<size_t> pieces : {std::vector<size_t>{}, {1, 511}, {300}}) {
            DosSetup s;
            s.input = in;
            s.pieces = pieces;
            DosRun r = host().run(s);
            std::string what = std::to_string(in.size()) + " bytes in pieces of " +
                               (pieces.empty() ? std::string("512") : std::to_string(pieces[0]));
            EXPECT_EQ(r.fault, "") << what;
            EXPECT_TRUE(r.out == model(in)) << what;
            EXPECT_EQ(r.status, 255) << what;
            for (size_t i = 0; i + 1 < r.writes.size(); i++)
                ASSERT_EQ(r.writes[i], 512u) << what;
        }
    }
}

TEST(DosHost, EnvironmentLimit)
{
    DosSetup s;
    s.input = "#1F;\n";
    s.environment = environment_of(32767);
    expect_converted(host().run(s), "an environment block of 32767 bytes");
    s.environment = environment_of(32768);
    expect_start_failure(host().run(s), "an environment block of 32768 bytes");
}

// Across three output buffers, and what becomes of it.
const std::string text = cases_across_buffers()[cases_across_buffers().size() - 4].in;
const std::string want = model(text);

// What the program needs of its memory block: its buffers, and the stack
// below SP that the start-up asks for.
unsigned memory_needed()
{
    return map_value("memory_end") + map_value("stack_size");
}

TEST(DosHost, TooLittleMemory)
{
    ASSERT_GT(map_value("memory_end"), 0u) << "no memory_end in " HEXSUF_COM_MAP;
    ASSERT_GT(map_value("stack_size"), 0u) << "no stack_size in " HEXSUF_COM_MAP;
    DosSetup s;
    s.input = "#1F;\n";
    s.sp = memory_needed();
    expect_converted(host().run(s), "SP at what the program needs");
    s.sp = memory_needed() - 2;
    expect_start_failure(host().run(s), "SP short of what the program needs");
}

// The size that the README and bench/README.md give for the image, and
// the least memory block that runs it, which the DOS manual gives too.
TEST(DosHost, SizeAsTheReadmesGiveIt)
{
    auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::string all, word;
        while (in >> word)
            all += word + " ";
        return all;
    };
    auto thousands = [](size_t v) {
        std::string d = std::to_string(v);
        return d.size() > 3 ? d.substr(0, d.size() - 3) + "," + d.substr(d.size() - 3) : d;
    };
    std::string n = std::to_string(image.size());
    std::string with_comma = thousands(image.size());
    EXPECT_NE(words(read_file(SOURCE_DIR "/README.md")).find("program of " + with_comma + " bytes"), std::string::npos)
        << "README.md does not give HEXSUF.COM as " << with_comma << " bytes";
    EXPECT_NE(read_file(SOURCE_DIR "/bench/README.md").find("| " + n + " |"), std::string::npos)
        << "bench/README.md does not give HEXSUF.COM as " << n << " bytes";
    ASSERT_GT(memory_needed(), 0u) << "no memory_end or stack_size in " HEXSUF_COM_MAP;
    const unsigned paragraphs = (memory_needed() + 15) / 16;
    const std::string block = "needs " + thousands(memory_needed()) + " bytes of memory, so a memory block of at least " +
                              thousands(paragraphs * 16) + " bytes (" + std::to_string(paragraphs) + " paragraphs)";
    for (const char* doc : {"/README.md", "/bench/README.md", "/man/hexsuf-dos.txt"})
        EXPECT_NE(words(read_file(std::string(SOURCE_DIR) + doc)).find(block), std::string::npos)
            << doc << " does not say that HEXSUF.COM " << block;
}

// A loader that sizes the block from the image rounded down to 16 bytes
// must not cut it short.
TEST(DosHost, ImageIsWholeParagraphs)
{
    EXPECT_EQ(image.size() % 16, 0u) << image.size() << " bytes";
}

// The block DOS gave, with SP where DOSBox puts it whatever the block's
// size, or at the block's end as MS-DOS does. The host fails the run on any
// write past the block.
TEST(DosHost, MemoryBlockOfEverySizeAroundTheNeed)
{
    ASSERT_GT(memory_needed(), 0u) << "no memory_end or stack_size in " HEXSUF_COM_MAP;
    const unsigned enough = (memory_needed() + 15) / 16;
    const unsigned image_only = static_cast<unsigned>(0x100 + image.size() + 15) / 16;
    for (unsigned paragraphs : {image_only, image_only + 1, enough - 1, enough, enough + 1, 0xFFFu, 0x1000u}) {
        for (unsigned sp : {0xFFFEu, 0u, std::min(paragraphs * 16, 0x10000u) - 2}) {
            DosSetup s;
            s.input = text;
            s.paragraphs = paragraphs;
            s.sp = sp;
            DosRun r = host().run(s);
            std::string what = std::to_string(paragraphs) + " paragraphs, SP " + hex_byte(sp >> 8) + hex_byte(sp & 0xFF) + "h";
            EXPECT_EQ(r.fault, "") << what;
            unsigned top = sp == 0 ? 0x10000u : sp;  // SP 0 is the top of the segment
            if (std::min(top, std::min(paragraphs * 16, 0x10000u)) >= memory_needed()) {
                EXPECT_EQ(r.out, model(s.input)) << what;
                EXPECT_EQ(r.status, 255) << what;
            } else {
                expect_start_failure(r, what.c_str());
            }
        }
    }
}

// The program writes nothing past memory_end but its stack, and its stack
// stays within stack_size below where it starts, with room left for what
// is not seen here: DOS saves the caller's registers on the caller's stack
// (18 bytes in MS-DOS) before it moves to its own, and a hardware
// interrupt in a call pushes its own frame and whatever its handler
// pushes. The most a pass writes: a read of 512 LFs, each two bytes out,
// with a number open across it, taken when the output stands at each
// place before the end of its ring. The deepest stack: the reports of
// failures, each with its cause from DOS.
const unsigned room_for_interrupts = 256;

TEST(DosHost, StaysInItsMemory)
{
    const unsigned memory_end = map_value("memory_end"), stack_size = map_value("stack_size");
    ASSERT_GT(memory_end, 0u) << "no memory_end in " HEXSUF_COM_MAP;
    ASSERT_GT(stack_size, 0u) << "no stack_size in " HEXSUF_COM_MAP;
    DosHost watching(image);
    watching.watch_memory();
    unsigned highest = 0, lowest = 0x10000;
    auto note = [&](const DosSetup& s, const std::string& what) {
        DosRun r = watching.run(s);
        EXPECT_EQ(r.fault, "") << what;
        if (r.highest_write > highest)
            highest = r.highest_write;
        if (r.lowest_sp < lowest)
            lowest = r.lowest_sp;
        if (r.highest_write >= memory_end)
            ADD_FAILURE() << what << ": a write to " << r.highest_write << ", past memory_end at " << memory_end;
    };
    for (size_t before = 0; before < 3 * 512 + 64; before++) {
        DosSetup s;
        s.input = std::string(before, 'x') + "#1" + std::string(512, '\n');
        s.pieces.assign((before + 2) / 512, 512);
        if ((before + 2) % 512)
            s.pieces.push_back((before + 2) % 512);
        s.pieces.push_back(512);
        note(s, std::to_string(before) + " bytes before the LFs");
    }
    for (DosSetup::Output output : {DosSetup::file, DosSetup::device}) {
        DosSetup s;
        s.input = text;
        s.output = output;
        s.failing_read = 2;
        s.failing_write = 0;
        s.extended_error = 0x105;
        note(s, "a failed read and a failed write");
        s.failing_write = -1;
        s.close_error = 83;
        note(s, "a failed read and a close that fails");
    }
    const unsigned depth = DosSetup().sp - lowest;
    std::printf("highest write %04Xh, memory_end %04Xh; the stack %u bytes deep of %u\n", highest, memory_end,
                depth, stack_size);
    EXPECT_GE(highest, memory_end - 8) << "the pass that writes the most was not found";
    EXPECT_LE(depth + room_for_interrupts, stack_size) << "the stack " << depth << " bytes deep";
    // The depth that stack_size's comment gives is the one measured here:
    // the margin it leaves is worked out from it.
    const std::string source = read_file(SOURCE_DIR "/src/dos/hexsuf.asm");
    std::smatch said;
    ASSERT_TRUE(std::regex_search(source, said, std::regex("own use is ([0-9]+) bytes")))
        << "hexsuf.asm no longer says how deep its stack goes";
    EXPECT_EQ(depth, std::stoul(said[1].str())) << "hexsuf.asm's comment on stack_size gives another depth";
}

// What was lost is said in one line on standard error, and the status is 1.
const std::string cannot_read = "hexsuf: cannot read standard input: ";
const std::string cannot_write = "hexsuf: cannot write standard output: ";

// Reads and writes that fail, come short or find the disk full, and a
// close of the output that finds DOS unable to write out what it held.
struct DosFault {
    const char* name;
    std::string in;
    DosSetup setup;  // but for its input
    std::string out;
    std::string err;
    int status;
    bool closed;     // handle 1 closed at the end, as a file is
    int writes = -1; // the writes to handle 1, where a failure must stop them; -1: not counted
};

void PrintTo(const DosFault& f, std::ostream* os) { *os << f.name; }

DosSetup with(void (*change)(DosSetup&))
{
    DosSetup s;
    change(s);
    return s;
}

class DosFaultTable : public testing::TestWithParam<DosFault> {};

TEST_P(DosFaultTable, ExactBytesStatusAndOneLine)
{
    const DosFault& f = GetParam();
    ASSERT_GT(want.size(), 1536u);
    DosSetup s = f.setup;
    s.input = f.in;
    DosRun r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(shown(r.out), shown(f.out));
    EXPECT_EQ(r.err, f.err);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.closed, f.closed);
    if (s.failing_read < 0) {
        EXPECT_EQ(r.reads.size(), (f.in.size() + 511) / 512 + 1) << "the input is read to its end";
    }
    if (f.writes >= 0) {
        EXPECT_EQ(r.writes.size(), static_cast<size_t>(f.writes)) << "no write after a failed one";
    }
}

const std::string short_read = "#1F and more that is never read";

INSTANTIATE_TEST_SUITE_P(
    Faults, DosFaultTable,
    testing::Values(
        DosFault{"short_writes", text, with([](DosSetup& s) { s.write_limit = 7; }), want, "", 255, true},
        // After a failed write nothing more is written, for DOS would ask
        // the user again each time; the input is still read to its end.
        DosFault{"one_write_fails", text, with([](DosSetup& s) { s.failing_write = 1; }), want.substr(0, 512),
                 cannot_write + "access denied\r\n", 1, true, 2},
        DosFault{"write_fails_with_code_0", text,
                 with([](DosSetup& s) { s.failing_write = 1; s.write_error = 0; }), want.substr(0, 512),
                 cannot_write + "DOS error 0\r\n", 1, true, 2},
        DosFault{"write_fails_with_code_ffff", text,
                 with([](DosSetup& s) { s.failing_write = 0; s.write_error = 0xFFFF; }), "",
                 cannot_write + "DOS error 65535\r\n", 1, true, 1},
        DosFault{"write_fails_with_code_6", text, with([](DosSetup& s) { s.failing_write = 0; s.write_error = 6; }),
                 "", cannot_write + "invalid handle\r\n", 1, true, 1},
        DosFault{"disk_fills", text, with([](DosSetup& s) { s.disk_room = 700; }), want.substr(0, 700),
                 cannot_write + "disk full\r\n", 1, true, 3},
        // A device that takes nothing has failed: its third write moves nothing.
        DosFault{"device_takes_nothing", "#1F;\n", with([](DosSetup& s) { s.output = DosSetup::device; s.disk_room = 2; }),
                 "01", cannot_write + "write fault\r\n", 1, false, 3},
        // The cause, from DOS's extended error, not the code that the
        // critical error's Fail was turned into.
        DosFault{"write_protected_disk", text,
                 with([](DosSetup& s) { s.failing_write = 1; s.extended_error = 19; }), want.substr(0, 512),
                 cannot_write + "write-protected disk\r\n", 1, true, 2},
        DosFault{"printer_out_of_paper", "#1F;\n",
                 with([](DosSetup& s) { s.output = DosSetup::device; s.failing_write = 0; s.extended_error = 28; }), "",
                 cannot_write + "printer out of paper\r\n", 1, false, 1},
        DosFault{"write_fails_under_dos_2", text,
                 with([](DosSetup& s) { s.dos_major = 2; s.failing_write = 1; s.extended_error = 19; }),
                 want.substr(0, 512), cannot_write + "access denied\r\n", 1, true, 2},
        DosFault{"read_fails_after_a_piece", short_read,
                 with([](DosSetup& s) { s.pieces = {3}; s.failing_read = 1; }), "01FH",
                 cannot_read + "access denied\r\n", 1, true},
        DosFault{"first_read_fails", short_read, with([](DosSetup& s) { s.failing_read = 0; }), "",
                 cannot_read + "access denied\r\n", 1, true},
        DosFault{"read_fails_with_code_0", short_read,
                 with([](DosSetup& s) { s.pieces = {3}; s.failing_read = 1; s.read_error = 0; }), "01FH",
                 cannot_read + "DOS error 0\r\n", 1, true},
        DosFault{"read_fails_with_code_ffff", short_read,
                 with([](DosSetup& s) { s.failing_read = 0; s.read_error = 0xFFFF; }), "",
                 cannot_read + "DOS error 65535\r\n", 1, true},
        DosFault{"read_fails_with_code_6", short_read, with([](DosSetup& s) { s.failing_read = 0; s.read_error = 6; }),
                 "", cannot_read + "invalid handle\r\n", 1, true},
        DosFault{"read_fault", short_read,
                 with([](DosSetup& s) { s.pieces = {3}; s.failing_read = 1; s.extended_error = 30; }), "01FH",
                 cannot_read + "read fault\r\n", 1, true},
        DosFault{"read_fails_under_dos_2", short_read,
                 with([](DosSetup& s) { s.dos_major = 2; s.failing_read = 0; s.extended_error = 30; }), "",
                 cannot_read + "access denied\r\n", 1, true},
        DosFault{"read_and_write_fail", short_read,
                 with([](DosSetup& s) { s.pieces = {3}; s.failing_read = 1; s.failing_write = 0; }), "",
                 cannot_read + "access denied\r\n" + cannot_write + "access denied\r\n", 1, true, 1},
        // What DOS held is written out only at the close, which fails: the
        // cause comes from DOS's extended error.
        DosFault{"close_fails", "#1F;\n", with([](DosSetup& s) { s.close_error = 83; s.extended_error = 19; }),
                 "01FH;\r\n", cannot_write + "write-protected disk\r\n", 1, true},
        DosFault{"close_fails_with_an_unnamed_cause", "#1F;\n",
                 with([](DosSetup& s) { s.close_error = 83; s.extended_error = 35; }), "01FH;\r\n",
                 cannot_write + "DOS error 35\r\n", 1, true},
        DosFault{"close_fails_disk_full", text, with([](DosSetup& s) { s.close_error = 83; s.extended_error = 39; }),
                 want, cannot_write + "disk full\r\n", 1, true},
        DosFault{"close_fails_under_dos_3", "#1F;\n",
                 with([](DosSetup& s) { s.dos_major = 3; s.close_error = 5; s.extended_error = 19; }), "01FH;\r\n",
                 cannot_write + "write-protected disk\r\n", 1, true},
        DosFault{"close_fails_under_dos_2", "#1F;\n",
                 with([](DosSetup& s) { s.dos_major = 2; s.close_error = 5; }), "01FH;\r\n",
                 cannot_write + "access denied\r\n", 1, true},
        DosFault{"close_fails_after_a_failed_write", text,
                 with([](DosSetup& s) { s.failing_write = 1; s.close_error = 83; }),
                 want.substr(0, 512), cannot_write + "access denied\r\n", 1, true, 2},
        // A device is not closed: there is nothing held to write out.
        DosFault{"device_not_closed", "#1F;\n",
                 with([](DosSetup& s) { s.output = DosSetup::device; s.close_error = 5; }), "01FH;\r\n", "", 255,
                 false},
        DosFault{"nul_not_closed", text,
                 with([](DosSetup& s) { s.output = DosSetup::null_device; s.close_error = 5; }), want, "", 255,
                 false},
        // Output that cannot be asked what it is: buffered, as for NUL, and
        // not closed, for it may be a device.
        DosFault{"device_information_fails", text,
                 with([](DosSetup& s) { s.device_info_error = 6; s.close_error = 5; }), want, "", 255, false,
                 static_cast<int>((want.size() + 511) / 512)}),
    [](const auto& info) { return std::string(info.param.name); });

// The DOS program's digit table against the model, as the core's two
// copies of the digit set are held to it: every byte value after a '#'.
TEST(DosHost, DigitTableForEveryByte)
{
    for (int b = 0; b < 256; b++) {
        const std::string in = "x#" + std::string(1, static_cast<char>(b)) + ";#" + std::string(5, static_cast<char>(b)) + ";";
        DosRun r = run(in);
        EXPECT_EQ(r.fault, "") << b;
        EXPECT_EQ(shown(r.out), shown(model(in))) << "byte " << b;
    }
}

// Every cause that has words of its own, and codes that have none: each
// as the cause of a failed read.
TEST(DosHost, ReasonsInWords)
{
    const std::pair<unsigned, const char*> rows[] = {
        {5, "access denied"},
        {6, "invalid handle"},
        {19, "write-protected disk"},
        {20, "unknown unit"},
        {21, "device not ready"},
        {22, "unknown command"},
        {23, "data error"},
        {24, "bad request length"},
        {25, "seek error"},
        {26, "unknown media type"},
        {27, "sector not found"},
        {28, "printer out of paper"},
        {29, "write fault"},
        {30, "read fault"},
        {31, "general failure"},
        {32, "file in use by another process"},
        {33, "file locked by another process"},
        {34, "invalid disk change"},
        {35, "DOS error 35"},
        {39, "disk full"},
        {83, "failed at the prompt"},
        {0, "DOS error 0"},
        {7, "DOS error 7"},
        {40, "DOS error 40"},
        {0x105, "DOS error 261"},  // its low byte is 5
    };
    for (const auto& [code, words] : rows) {
        DosSetup s;
        s.input = "#1F";
        s.failing_read = 0;
        s.extended_error = static_cast<int>(code);
        DosRun r = host().run(s);
        EXPECT_EQ(r.fault, "") << code;
        EXPECT_EQ(r.err, cannot_read + words + "\r\n") << code;
        EXPECT_EQ(r.status, 1) << code;
    }
}

// DOS 1 has none of the handle calls: the program says so with the call
// it has, and ends with INT 20h, having made no handle call.
TEST(DosHost, Dos1IsRefused)
{
    DosSetup s;
    s.input = "#1F";
    s.dos_major = 0;
    DosRun r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, "Incorrect DOS version\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.reads.empty() && r.writes.empty() && !r.closed);
}

// A character device gets each byte as it is made; NUL, which nobody
// watches, gets 512-byte writes, as a file does.
TEST(DosHost, OutputToTheConsoleAndToNul)
{
    DosSetup s;
    s.input = "mov ax,#4C00\r\nint #21\n##";
    s.output = DosSetup::device;
    DosRun r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, model(s.input));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.writes, std::vector<unsigned>(r.out.size(), 1u));

    s.input = text;
    s.output = DosSetup::null_device;
    r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, model(s.input));
    EXPECT_EQ(r.status, 255);
    ASSERT_GT(r.writes.size(), 2u);
    for (size_t i = 0; i + 1 < r.writes.size(); i++)
        EXPECT_EQ(r.writes[i], 512u);
}

// The host adds them up as they run: a REP's set-up once and each
// repetition, a loop's jumps taken and the one not taken.
TEST(DosClocks, CountedAsTheyRun)
{
    const unsigned char program[] = {
        0xB9, 0x05, 0x00,  // mov cx, 5        4
        0xBF, 0x00, 0x02,  // mov di, 200h     4
        0xF3, 0xAA,        // rep stosb        9 + 5 * 10
        0xB9, 0x03, 0x00,  // mov cx, 3        4
        0xE2, 0xFE,        // loop $           17 + 17 + 5
        0xB8, 0xFF, 0x4C,  // mov ax, 4CFFh    4
        0xCD, 0x21,        // int 21h          51
    };
    DosHost tiny(std::string(reinterpret_cast<const char*>(program), sizeof program));
    tiny.count_clocks();
    DosRun r = tiny.run(DosSetup());
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.clock_fault, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.clocks, 4u + 4 + 59 + 4 + 39 + 4 + 51);
}

// HEXSUF.COM's clocks in all, on the corpora that bench/dos measures, as
// bench/README.md gives them: a changed rule of the bus model, or code
// moved from where the 8086 fetches it best, shows here.
void expect_totals(const char* corpus, const std::string& bus_8086, const std::string& bus_8088)
{
    std::string path = temp_file("");
    std::string command = shell_quoted(GEN_EXE) + " " + corpus + " 1048576 crlf > " + shell_quoted(path);
    ASSERT_EQ(std::system(command.c_str()), 0);
    DosHost counting(image);
    counting.count_clocks();
    DosSetup s;
    s.input = read_file(path);
    std::remove(path.c_str());
    DosRun r = counting.run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.clock_fault, "");
    EXPECT_TRUE(r.out == model(s.input));
    EXPECT_EQ(std::to_string(r.clocks_8086), bus_8086) << corpus << " on the 8086";
    EXPECT_EQ(std::to_string(r.clocks_8088), bus_8088) << corpus << " on the 8088";
    const std::string readme = read_file(BENCH_README);
    const std::string line = std::string("| ") + corpus + " | " + bus_8086 + " | " + bus_8088 + " |";
    EXPECT_NE(readme.find(line), std::string::npos) << "bench/README.md has no line " << line;
}

TEST(DosClocks, TotalsOnAssemblyText) { expect_totals("asm", "35496651", "46638274"); }
TEST(DosClocks, TotalsOnDataTables) { expect_totals("data", "41749760", "51856131"); }

// The host hands the bus models each instruction with where it went: the
// counts of a small program equal those of the models run on its
// instructions by hand, one after the other.
TEST(DosClocks, TheHostRunsTheBusModels)
{
    struct Instruction {
        std::vector<unsigned char> bytes;
        unsigned cx, next;  // CX before it, and where it goes on
    };
    const std::vector<Instruction> program = {
        {{0xB9, 0x02, 0x00}, 0xFF, 0x103},  // mov cx, 2
        {{0xE2, 0xFE}, 2, 0x103},           // loop $, taken
        {{0xE2, 0xFE}, 1, 0x105},           // and not
        {{0xBF, 0x01, 0x02}, 0, 0x108},     // mov di, 201h
        {{0xAB}, 0, 0x109},                 // stosw, at an odd address
        {{0xB8, 0xFF, 0x4C}, 0, 0x10C},     // mov ax, 4CFFh
    };
    std::string image;
    for (size_t i = 0; i < program.size(); i++)
        if (i != 2)
            image.append(program[i].bytes.begin(), program[i].bytes.end());
    image += "\xCD\x21";  // int 21h
    DosHost tiny(image);
    tiny.count_clocks();
    DosRun r = tiny.run(DosSetup());
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.clock_fault, "");
    EXPECT_EQ(r.status, 255);
    for (bool i8088 : {false, true}) {
        BusModel bus(i8088);
        bus.start(0x100);
        unsigned ip = 0x100;
        for (const Instruction& x : program) {
            Registers regs;
            regs.cx = x.cx;
            regs.di = 0x201;
            regs.sp = 0xFFFE;
            std::string why;
            EXPECT_TRUE(bus.run(x.bytes.data(), static_cast<unsigned>(x.bytes.size()), ip, regs,
                                x.next != ip + x.bytes.size(), x.next, why))
                << why;
            ip = x.next;
        }
        EXPECT_EQ(i8088 ? r.clocks_8088 : r.clocks_8086, static_cast<unsigned long long>(bus.ready()))
            << (i8088 ? "8088" : "8086");
    }
    EXPECT_TRUE(r.table_forms.empty());
}

// The host's own check: a program that runs an instruction the 8086 does
// not have fails, wherever in a block it stands.
TEST(DosHost, RefusesWhatThe8086DoesNotHave)
{
    for (std::vector<unsigned char> later : {std::vector<unsigned char>{0xC1, 0xE0, 0x04},  // shl ax, 4
                                             {0x6A, 0x01},                                  // push 1
                                             {0x0F, 0xB6, 0xC0}}) {                         // movzx ax, al
        std::vector<unsigned char> program = {0xB8, 0x00, 0x00, 0x40};  // mov ax, 0; inc ax
        program.insert(program.end(), later.begin(), later.end());
        program.insert(program.end(), {0xB8, 0xFF, 0x4C, 0xCD, 0x21});  // mov ax, 4CFFh; int 21h
        DosHost tiny(std::string(program.begin(), program.end()));
        DosRun r = tiny.run(DosSetup());
        EXPECT_NE(r.fault.find("the 8086 does not have, " + hex_byte(later[0])), std::string::npos)
            << shown(std::string(later.begin(), later.end())) << ": " << r.fault;
    }
}

// The host's own rules, each broken by a tiny image of its own, which must
// fail the run with that fault named; and a write to the block's last
// byte, which breaks none. Each image ends with mov ax, 4CFFh; int 21h.
TEST(DosHost, RefusesWhatDosWouldNot)
{
    struct Row {
        const char* rule;
        std::vector<unsigned char> code;
        std::string fault;  // what the host must say, or "" for none
    };
    const Row rows[] = {
        {"INT 21h with a foreign DS",
         {0xB8, 0x34, 0x12, 0x8E, 0xD8, 0xB4, 0x30, 0xCD, 0x21},  // mov ax, 1234h; mov ds, ax; mov ah, 30h; int 21h
         "INT 21h with DS other than the program's segment"},
        {"a byte written past the block", {0xC6, 0x06, 0x00, 0x03, 0x01},  // mov byte [300h], 1
         "a write to 0300h, past the memory block's end at 00300h"},
        {"a byte written at the block's end", {0xC6, 0x06, 0xFF, 0x02, 0x01}, ""},  // mov byte [2FFh], 1
        {"a write to a closed handle",
         {0xB4, 0x3E, 0xBB, 0x01, 0x00, 0xCD, 0x21,                                      // close handle 1
          0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x01, 0x00, 0xBA, 0x00, 0x01, 0xCD, 0x21},  // write 1 byte to it
         "a write to handle 1 after it was closed"},
        {"a close of a handle not its own", {0xB4, 0x3E, 0x31, 0xDB, 0xCD, 0x21}, "a close of handle 0"},
        {"a read from standard output",
         {0xB4, 0x3F, 0xBB, 0x01, 0x00, 0xB9, 0x01, 0x00, 0xBA, 0x00, 0x02, 0xCD, 0x21}, "a read from handle 1"},
        {"a read past the segment",
         {0xB4, 0x3F, 0x31, 0xDB, 0xB9, 0x10, 0x00, 0xBA, 0xF8, 0xFF, 0xCD, 0x21},  // 16 bytes at FFF8h
         "a read past the end of the segment"},
        {"a write to a handle not its own",
         {0xB4, 0x40, 0xBB, 0x03, 0x00, 0xB9, 0x01, 0x00, 0xBA, 0x00, 0x01, 0xCD, 0x21}, "a write to handle 3"},
        {"a write from past the segment",
         {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x10, 0x00, 0xBA, 0xF8, 0xFF, 0xCD, 0x21},
         "a write from past the end of the segment"},
        {"the extended error under DOS 2", {0xB4, 0x59, 0x31, 0xDB, 0xCD, 0x21},
         "INT 21h 59h with BX=0000h under DOS 2"},
        {"device information for another handle", {0xB8, 0x00, 0x44, 0xBB, 0x03, 0x00, 0xCD, 0x21},
         "device information for handle 3"},
        {"a DOS call it does not serve", {0xB4, 0x09, 0xCD, 0x21}, "INT 21h with AX=0900h, which this DOS does not serve"},
        {"another interrupt", {0xCD, 0x10}, "INT 10h, which this DOS does not serve"},
    };
    for (const Row& row : rows) {
        std::vector<unsigned char> program = row.code;
        program.insert(program.end(), {0xB8, 0xFF, 0x4C, 0xCD, 0x21});
        DosHost tiny(std::string(program.begin(), program.end()));
        DosSetup s;
        s.input = "0123456789abcdef";
        s.paragraphs = 0x30;
        s.dos_major = 2;
        DosRun r = tiny.run(s);
        EXPECT_EQ(r.fault, row.fault) << row.rule;
        if (row.fault.empty()) {
            EXPECT_EQ(r.status, 255) << row.rule;
        }
    }
}

// Every short input once at the start, once across the end of the first
// read and once where its output crosses the end of the output buffer.
// Where exactly it is split turns with the input, so that each length is
// split at each of its bytes. In eight parts, which CTest runs side by side.
enum { parts = 8 };

class DosShortInputs : public testing::TestWithParam<int> {};

TEST_P(DosShortInputs, MatchTheModel)
{
    std::vector<std::string> inputs = short_inputs(",");
    int failures = 0;
    for (size_t i = static_cast<size_t>(GetParam()); i < inputs.size(); i += parts) {
        const std::string& x = inputs[i];
        for (const std::string& in : {x, across_first_read(x, i / parts % (x.size() + 1)),
                                      output_across_buffer(x, i / parts % (model(x).size() + 1))}) {
            DosRun r = run(in);
            bool ok = r.fault.empty() && r.out == model(in) && r.status == 255;
            if (!ok && failures++ < 5)
                ADD_FAILURE() << shown(in) << " gave " << shown(r.out) << " and " << r.status << " " << r.fault;
        }
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, DosShortInputs, testing::Range(0, static_cast<int>(parts)));

}  // namespace
