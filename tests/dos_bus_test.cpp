// The clocks of an 8086 and an 8088, apart from the DOS host that counts
// them: Intel's table for the forms HEXSUF.COM uses, and the bus model,
// worked by hand where no trace can hold it and held to a real 8086's bus
// traces where they can.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dos/bus.h"
#include "dos/clocks.h"
#include "dos/traces/trace_line.h"
#include "harness.h"

namespace {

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

// The bus model where no trace holds it, on short programs from an empty
// queue at 100h, worked by hand from the rules in dos/bus.h: the clock at
// which the unit is ready for the instruction after the last, on the 8086
// and on the 8088. The traces are of an 8086 that starts each test with
// its queue full, so they show neither the 8088 nor a delay that only
// tells once the queue has run dry.
TEST(DosBus, HandWorkedTimes)
{
    struct Instruction {
        std::vector<unsigned char> bytes;
        unsigned cx = 0, di = 0;
        unsigned target = 0;  // where it went, if elsewhere than the next instruction
    };
    const Instruction nop = {{0x90}};
    const Instruction shl = {{0xD3, 0xE0}, 15};  // shl ax, cl: 68 clocks with CL 15, for the queue to fill
    auto repeated = [](std::vector<Instruction> p, const Instruction& x, int n) {
        p.insert(p.end(), static_cast<size_t>(n), x);
        return p;
    };
    struct Row {
        const char* what;
        std::vector<Instruction> program;
        long long i8086, i8088;
    };
    const Row rows[] = {
        // The first fetch at clock 0, its bytes readable at 5. The 8086
        // fetches a word every 4 clocks and runs a NOP every 3; the 8088 a
        // byte every 4, and so a NOP every 4.
        {"8 NOPs", repeated({}, nop, 8), 29, 36},
        // While SHL runs the queue fills: 6 bytes on the 8086, 4 on the
        // 8088, whose NOPs then catch up with its fetches 2 clocks sooner
        // than a 6-byte queue would let them.
        {"SHL, then 12 NOPs", repeated({shl}, nop, 12), 109, 111},
        // A word written: one bus cycle on the 8086 at an even address, two
        // at an odd one; always two on the 8088.
        {"STOSW at an even address", {{{0xAB}, 0, 0x200}, nop}, 21, 29},
        {"STOSW at an odd address", {{{0xAB}, 0, 0x201}, nop}, 25, 29},
        // Not taken: LOOP is done 1 clock after its operand, JCXZ 2.
        {"LOOP not taken", {{{0xE2, 0xFE}, 1}, nop}, 13, 16},
        {"JCXZ not taken", {{{0xE3, 0x00}, 1}, nop}, 14, 16},
        // A taken Jcc empties the queue 7 clocks after its operand, here
        // no sooner than the fetch under way allows: the target's first
        // fetch starts 2 clocks after that.
        {"MOV, then JE taken", {{{0xB8, 0x01, 0x02}}, {{0x74, 0x00}, 0, 0, 0x400}, nop}, 30, 38},
        {"NOP, then JE taken", {nop, {{0x74, 0x00}, 0, 0, 0x400}, nop}, 30, 30},
    };
    for (const Row& row : rows) {
        for (bool i8088 : {false, true}) {
            BusModel bus(i8088);
            bus.start(0x100);
            unsigned ip = 0x100;
            for (const Instruction& x : row.program) {
                Registers r;
                r.cx = x.cx;
                r.di = x.di;
                r.sp = 0xFFFE;
                unsigned next = x.target ? x.target : ip + static_cast<unsigned>(x.bytes.size());
                std::string why;
                EXPECT_TRUE(bus.run(x.bytes.data(), static_cast<unsigned>(x.bytes.size()), ip, r, x.target != 0,
                                    next, why))
                    << row.what << ": " << why;
                ip = next;
            }
            EXPECT_EQ(bus.ready(), i8088 ? row.i8088 : row.i8086) << row.what << (i8088 ? " on the 8088" : " on the 8086");
        }
    }
}

// The bus model against a real 8086 (tests/dos/traces: an extract of the
// SingleStepTests/8086 traces, MIT licence in LICENSE there), one line a
// test, from its own state and queue: exact, but for the writes through a
// ModR/M operand, which it times within half a clock on average; a form
// counted by the table is left out, and listed.
struct TraceErrors {
    std::map<std::string, std::vector<int>> errors;  // model less real, for each form
    std::set<std::string> by_table;
};

TraceErrors trace_errors(std::istream& lines)
{
    TraceErrors e;
    for (std::string line; std::getline(lines, line);) {
        TraceLine t;
        if (!read_trace_line(line, t))
            continue;
        BusModel bus(false);
        bus.start_full(t.ip, t.queued);
        std::string why;
        if (!bus.run(t.bytes.data(), static_cast<unsigned>(t.bytes.size()), t.ip, t.r, t.taken, t.target, why)) {
            e.by_table.insert(t.form);
            continue;
        }
        e.errors[t.form].push_back(static_cast<int>(bus.next_first_byte()) - t.clocks);
    }
    return e;
}

// Whether the instruction in hex has a memory operand: a ModR/M one, or
// the stack's or a string's.
bool has_memory_operand(const std::vector<unsigned char>& b)
{
    unsigned op = b[0];
    if (has_modrm(op))
        return b.size() >= 2 && b[1] >> 6 != 3;
    return op == 0x06 || op == 0x07 || op == 0x0E || op == 0x16 || op == 0x17 || op == 0x1E || op == 0x1F ||
           (op >= 0x50 && op <= 0x5F) || (op >= 0xA0 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF) || op == 0xC3 ||
           op == 0xE8 || op == 0xCD;
}

void expect_close_to_the_traces(std::istream& lines, size_t least_forms)
{
    // Each test's form, and whether it has a memory operand.
    std::string tagged;
    for (std::string line; std::getline(lines, line);) {
        TraceLine t;
        if (read_trace_line(line, t))
            tagged += line.replace(0, t.form.size(), t.form + (has_memory_operand(t.bytes) ? "_memory" : "")) + "\n";
    }
    std::istringstream in(tagged);
    TraceErrors e = trace_errors(in);
    static const std::set<std::string> approximate = {"88_mov_memory", "89_mov_memory", "8C_mov_memory",
                                                      "C6_mov_memory", "C7_mov_memory", "FF.6_push_memory"};
    for (const auto& [form, errors] : e.errors) {
        int off = 0, largest = 0;
        double sum = 0;
        for (int x : errors) {
            off += x != 0;
            largest = std::abs(x) > std::abs(largest) ? x : largest;
            sum += x;
        }
        double mean = sum / static_cast<double>(errors.size());
        if (approximate.count(form))
            EXPECT_LE(std::abs(mean), 0.5) << form << ": off by " << mean << " on average";
        else
            EXPECT_EQ(off, 0) << form << ": " << off << " of " << errors.size() << " tests off, by up to " << largest;
    }
    EXPECT_GE(e.errors.size(), least_forms);
    std::string listed;
    for (const std::string& form : e.by_table)
        listed += " " + form;
    std::printf("counted by the table:%s\n", listed.c_str());
}

TEST(DosBus, CloseToTheExtractOfARealCPUsTraces)
{
    std::ifstream fixture(TRACES_DIR "/fixture.txt");
    ASSERT_TRUE(fixture) << "no " TRACES_DIR "/fixture.txt";
    expect_close_to_the_traces(fixture, 70);
}

#ifdef ALL_TRACES
// Where the whole set is beside the project (ALL_TRACES, from configure),
// every test of it, through the extract's own script.
TEST(DosBus, CloseToAllOfARealCPUsTraces)
{
    std::string lines = temp_file("");
    std::string command = shell_quoted(PYTHON3) + " " + shell_quoted(TRACES_DIR "/extract.py") + " " +
                          shell_quoted(ALL_TRACES) + " > " + shell_quoted(lines);
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream all(lines);
    expect_close_to_the_traces(all, 70);
    std::remove(lines.c_str());
}
#endif

}  // namespace
