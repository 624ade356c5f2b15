// HEXSUF.COM, the 8086 code that ships, in a small emulated DOS: the case
// table, the start-up's limits, failing, short and full reads and writes,
// output to a device and to NUL, and every short input. Each instruction
// it runs must be one the 8086 has, and it may make no DOS call but its
// own four.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cases.h"
#include "dos/clocks.h"
#include "dos/host.h"
#include "harness.h"
#include "model.h"
#include "short_inputs.h"

namespace {

const std::string image = read_image(HEXSUF_COM);

// Why HEXSUF.COM cannot be run here, or "".
std::string host_missing()
{
    if (!DosHost::available())
        return std::string(DosHost::why()) + ": HEXSUF.COM was not run in the DOS host";
    if (image.empty())
        return "HEXSUF.COM was not built (nasm was not found): it was not run in the DOS host";
    return "";
}

// GTEST_SKIP ends only the function it is in: this ends the test.
#define SKIP_WITHOUT_HOST()                       \
    do {                                          \
        std::string missing = host_missing();     \
        if (!missing.empty())                     \
            GTEST_SKIP() << missing;              \
    } while (0)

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

TEST(DosHost, CaseTableAndInputsAcrossBuffers)
{
    SKIP_WITHOUT_HOST();
    for (const Case& c : cases_across_buffers()) {
        DosRun r = run(c.in);
        EXPECT_EQ(r.fault, "") << c.name;
        EXPECT_EQ(r.out, c.out) << c.name << ": " << shown(c.in);
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        for (unsigned asked : r.reads)
            EXPECT_EQ(asked, 512u) << c.name << ": every read asks for a whole buffer";
        for (size_t i = 0; i + 1 < r.writes.size(); i++)
            EXPECT_EQ(r.writes[i], 512u) << c.name << ": output to a file leaves a buffer at a time";
    }
}

TEST(DosHost, InputInPiecesOfEverySize)
{
    SKIP_WITHOUT_HOST();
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

TEST(DosHost, EnvironmentLimit)
{
    SKIP_WITHOUT_HOST();
    DosSetup s;
    s.input = "#1F;\n";
    s.environment = environment_of(32767);
    expect_converted(host().run(s), "an environment block of 32767 bytes");
    s.environment = environment_of(32768);
    expect_start_failure(host().run(s), "an environment block of 32768 bytes");
}

TEST(DosHost, TooLittleMemory)
{
    SKIP_WITHOUT_HOST();
    // The end of the buffers, and the stack below SP that the start-up asks for.
    unsigned need = map_value("memory_end") + map_value("stack_size");
    ASSERT_GT(map_value("memory_end"), 0u) << "no memory_end in " HEXSUF_COM_MAP;
    ASSERT_GT(map_value("stack_size"), 0u) << "no stack_size in " HEXSUF_COM_MAP;
    DosSetup s;
    s.input = "#1F;\n";
    s.sp = need;
    expect_converted(host().run(s), "SP at what the program needs");
    s.sp = need - 2;
    expect_start_failure(host().run(s), "SP short of what the program needs");
}

// What was lost is said in one line on standard error, and the status is 1.
const std::string cannot_read = "hexsuf: cannot read standard input: ";
const std::string cannot_write = "hexsuf: cannot write standard output: ";

TEST(DosHost, FailedReadEndsTheInput)
{
    SKIP_WITHOUT_HOST();
    DosSetup s;
    s.input = "#1F and more that is never read";
    s.pieces = {3};
    s.failing_read = 1;
    DosRun r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, "01FH") << "the open number gets its H";
    EXPECT_EQ(r.err, cannot_read + "access denied\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.reads.size(), 2u) << "nothing is read after a failed read";

    s.failing_read = 0;
    r = host().run(s);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, cannot_read + "access denied\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST(DosHost, FailedShortAndFullWrites)
{
    SKIP_WITHOUT_HOST();
    const std::string in = cases_across_buffers()[cases_across_buffers().size() - 4].in;
    const std::string want = model(in);
    ASSERT_GT(want.size(), 1536u);

    DosSetup s;
    s.input = in;
    s.write_limit = 7;
    DosRun short_writes = host().run(s);
    EXPECT_EQ(short_writes.fault, "");
    EXPECT_EQ(short_writes.out, want) << "the rest of each short write is written";
    EXPECT_EQ(short_writes.err, "");
    EXPECT_EQ(short_writes.status, 255);

    s.write_limit = 0;
    s.failing_write = 1;
    DosRun failed = host().run(s);
    EXPECT_EQ(failed.fault, "");
    EXPECT_EQ(failed.out, want.substr(0, 512) + want.substr(1024)) << "only the failed write's bytes are lost";
    EXPECT_EQ(failed.err, cannot_write + "access denied\r\n") << "said once";
    EXPECT_EQ(failed.status, 1);

    // A full disk: a write moves less than asked, and the next one nothing.
    s.failing_write = -1;
    s.disk_room = 700;
    DosRun full = host().run(s);
    EXPECT_EQ(full.fault, "");
    EXPECT_EQ(full.out, want.substr(0, 700));
    EXPECT_EQ(full.err, cannot_write + "disk full\r\n") << "said once";
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.reads.size(), (in.size() + 511) / 512 + 1) << "the input is read to its end";
}

// A character device gets each byte as it is made; NUL, which nobody
// watches, gets 512-byte writes, as a file does.
TEST(DosHost, OutputToTheConsoleAndToNul)
{
    SKIP_WITHOUT_HOST();
    DosSetup s;
    s.input = "mov ax,#4C00\r\nint #21\n##";
    s.output = DosSetup::device;
    DosRun r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, model(s.input));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.writes, std::vector<unsigned>(r.out.size(), 1u));

    s.input = cases_across_buffers()[cases_across_buffers().size() - 4].in;
    s.output = DosSetup::null_device;
    r = host().run(s);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.out, model(s.input));
    EXPECT_EQ(r.status, 255);
    ASSERT_GT(r.writes.size(), 2u);
    for (size_t i = 0; i + 1 < r.writes.size(); i++)
        EXPECT_EQ(r.writes[i], 512u);
}

// Intel's 8086 times for the forms the program uses: base, effective
// address, jumps taken or not, REP's set-up and repetitions.
TEST(DosClocks, TimesFromTheTable)
{
    struct Row {
        std::vector<unsigned char> bytes;
        unsigned base, taken, per_rep;
    };
    const Row rows[] = {
        {{0xAC}, 12, 0, 0},                          // lodsb
        {{0xAD}, 12, 0, 0},                          // lodsw
        {{0xAA}, 11, 0, 0},                          // stosb
        {{0xAB}, 11, 0, 0},                          // stosw
        {{0x88, 0xC3}, 2, 0, 0},                     // mov bl, al
        {{0x3C, 0x23}, 4, 0, 0},                     // cmp al, 23h
        {{0xB8, 0x0D, 0x0A}, 4, 0, 0},               // mov ax, 0A0Dh
        {{0xF6, 0x87, 0x00, 0x10, 0x01}, 20, 0, 0},  // test byte ptr [bx+1000h], 1: 11 and 9 for the address
        {{0xF6, 0x07, 0x02}, 16, 0, 0},              // test byte ptr [bx], 2: 11 and 5
        {{0x80, 0x3C, 0x0A}, 15, 0, 0},              // cmp byte ptr [si], 0Ah: 10 and 5
        {{0x26, 0x8A, 0x05}, 15, 0, 0},              // mov al, es:[di]: 8, 5 and 2 for the segment
        {{0x01, 0x47, 0x02}, 25, 0, 0},              // add [bx+2], ax: 16 and 9
        {{0xEB, 0xFE}, 15, 0, 0},                    // jmp short
        {{0xE8, 0x00, 0x00}, 19, 0, 0},              // call near
        {{0xC3}, 8, 0, 0},                           // ret
        {{0x75, 0xFE}, 4, 16, 0},                    // jnz
        {{0xE2, 0xFE}, 5, 17, 0},                    // loop
        {{0xF3, 0xAA}, 9, 0, 10},                    // rep stosb
        {{0xCD, 0x21}, 51, 0, 0},                    // int 21h
    };
    for (const Row& row : rows) {
        Clocks c;
        std::string why;
        ASSERT_TRUE(clocks_8086(row.bytes.data(), static_cast<unsigned>(row.bytes.size()), c, why)) << why;
        EXPECT_EQ(c.base, row.base) << shown(std::string(row.bytes.begin(), row.bytes.end()));
        EXPECT_EQ(c.jump ? c.taken : 0, row.taken);
        EXPECT_EQ(c.rep ? c.per_rep : 0, row.per_rep);
    }
    // The count does not guess at what it does not cover: MUL, a 186 opcode.
    for (std::vector<unsigned char> bytes : {std::vector<unsigned char>{0xF6, 0xE3}, {0x0F, 0xB6, 0xC0}}) {
        Clocks c;
        std::string why;
        EXPECT_FALSE(clocks_8086(bytes.data(), static_cast<unsigned>(bytes.size()), c, why));
        EXPECT_NE(why, "");
    }
}

// The host adds them up as they run: a REP's set-up once and each
// repetition, a loop's jumps taken and the one not taken.
TEST(DosClocks, CountedAsTheyRun)
{
    if (!DosHost::available())
        GTEST_SKIP() << DosHost::why() << ": nothing was run in the DOS host";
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

// The host's own check: a program that runs an instruction the 8086 does
// not have fails, wherever in a block it stands.
TEST(DosHost, RefusesWhatThe8086DoesNotHave)
{
    if (!DosHost::available())
        GTEST_SKIP() << DosHost::why() << ": nothing was run in the DOS host";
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

// Every short input once at the start, once across the end of the first
// read and once where its output crosses the end of the output buffer.
// Where exactly it is split turns with the input, so that each length is
// split at each of its bytes. In eight parts, which CTest runs side by side.
enum { parts = 8 };

class DosShortInputs : public testing::TestWithParam<int> {};

TEST_P(DosShortInputs, MatchTheModel)
{
    SKIP_WITHOUT_HOST();
    std::vector<std::string> inputs = short_inputs();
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
