#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string read_image(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

#ifndef HEXSUF_UNICORN

struct DosHost::Engine {};
DosHost::DosHost(const std::string&) : engine(nullptr) {}
void DosHost::count_edges(unsigned char*, size_t) {}
void DosHost::count_clocks() {}
void DosHost::watch_memory() {}
DosHost::~DosHost() {}
DosRun DosHost::run(const DosSetup&)
{
    DosRun r;
    r.fault = why();
    return r;
}
bool DosHost::available() { return false; }
const char* DosHost::why() { return "the unicorn emulator (libunicorn-dev) was not found when this was built"; }

#else

#include <map>
#include <unicorn/unicorn.h>

#include "bus.h"
#include "clocks.h"

namespace {

// Where things are, as segments: the program's own 64 KiB behind its PSP,
// and its environment block elsewhere.
const unsigned env_segment = 0x4000;
const unsigned long long block_limit = 50000000;

unsigned linear(unsigned segment, unsigned offset) { return segment * 16 + offset; }

std::string hex(unsigned v, int digits)
{
    char s[16];
    std::snprintf(s, sizeof s, "%0*X", digits, v);
    return s;
}

// The length of the 8086 instruction at bytes[0, size), prefixes
// included, or 0 when it is not one: after the prefixes an 8086 knows, no
// 0F (two-byte opcodes), 60-6F (the 186's pusha, push and imul with an
// immediate, ins and outs, and the 386's FS, GS and size prefixes), C0 and
// C1 (shifts by an immediate), C8 and C9 (enter, leave).
unsigned length_8086(const unsigned char* bytes, unsigned size)
{
    unsigned i = 0;
    while (i < size && (bytes[i] == 0x26 || bytes[i] == 0x2E || bytes[i] == 0x36 || bytes[i] == 0x3E ||
                        bytes[i] == 0xF0 || bytes[i] == 0xF2 || bytes[i] == 0xF3))
        i++;
    if (i >= size)
        return 0;
    unsigned op = bytes[i++];
    if (op == 0x0F || (op >= 0x60 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 || op == 0xC9)
        return 0;
    bool modrm = (op < 0x40 && (op & 7) < 4) || (op >= 0x80 && op <= 0x8F) || op == 0xC4 || op == 0xC5 ||
                 op == 0xC6 || op == 0xC7 || (op >= 0xD0 && op <= 0xD3) || (op >= 0xD8 && op <= 0xDF) ||
                 op == 0xF6 || op == 0xF7 || op == 0xFE || op == 0xFF;
    unsigned immediate = 0;
    if ((op < 0x40 && (op & 7) == 4) || op == 0x80 || op == 0x82 || op == 0x83 || op == 0xC6 || op == 0xA8 ||
        (op >= 0xB0 && op <= 0xB7) || (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE7) || op == 0xEB ||
        op == 0xCD || op == 0xD4 || op == 0xD5)
        immediate = 1;
    else if ((op < 0x40 && (op & 7) == 5) || op == 0x81 || op == 0xC7 || op == 0xA9 || (op >= 0xB8 && op <= 0xBF) ||
             (op >= 0xA0 && op <= 0xA3) || op == 0xE8 || op == 0xE9 || op == 0xC2 || op == 0xCA)
        immediate = 2;
    else if (op == 0x9A || op == 0xEA)
        immediate = 4;
    if (modrm) {
        if (i >= size)
            return 0;
        unsigned m = bytes[i++], mod = m >> 6;
        i += mod == 1 ? 1 : mod == 2 || (mod == 0 && (m & 7) == 6) ? 2 : 0;
        if ((op == 0xF6 || op == 0xF7) && (m >> 3 & 7) < 2)
            immediate = op == 0xF6 ? 1 : 2;  // TEST r/m, immediate
    }
    i += immediate;
    return i <= size ? i : 0;
}

// Fails a run on an instruction the 8086 does not have. The code never
// changes, so each block of it is looked at the first time it runs.
struct Check8086 {
    std::vector<char> checked = std::vector<char>(0x10000);

    // "" when the block of size bytes at offset holds 8086 code only.
    std::string block(const unsigned char* bytes, unsigned size, unsigned offset)
    {
        checked[offset] = 1;
        for (unsigned i = 0; i < size;) {
            unsigned n = length_8086(bytes + i, size - i);
            if (!n)
                return "an instruction the 8086 does not have, " + hex(bytes[i], 2) + "h..., at " +
                       hex((offset + i) & 0xFFFF, 4) + "h";
            i += n;
        }
        return "";
    }
};

// The program's own coverage, for a fuzzer: a counter for each pair of
// blocks run one after the other, found by a hash of their offsets.
struct EdgeCount {
    unsigned char* counters = nullptr;
    size_t count = 0;
    unsigned previous = 0;

    void block(unsigned offset)
    {
        counters[(offset ^ previous) % count]++;
        previous = offset >> 1;
    }
};

// The clocks spent on the program's own instructions, counted three ways:
// on an 8086 from Intel's table (clocks), and by the bus model of bus.h
// on an 8086 (clocks_8086) and on an 8088 (clocks_8088), whose bus moves a
// byte at a time through a 4-byte queue. A jump's time is known only at
// the next instruction, which is or is not the one after it, so each
// instruction is counted when the next one comes.
struct ClockCount {
    std::vector<char> known = std::vector<char>(0x10000);
    std::vector<Clocks> clocks = std::vector<Clocks>(0x10000);
    std::vector<unsigned char> code = std::vector<unsigned char>(0x10000 * 16);  // each instruction's bytes
    std::map<unsigned, std::string> uncounted;  // the offsets of instructions without a clock count
    bool jump_pending = false;
    unsigned jump_taken = 0, jump_not_taken = 0, last_offset = 0x10000;
    unsigned next_in_line = 0;      // past the last instruction: where it goes on if it does not jump
    std::vector<Transfer> transfers;
    BusModel bus_8086{false}, bus_8088{true};
    // The instruction the bus models have still to run, once the next
    // shows whether it jumped.
    struct Pending {
        bool any = false, again = false;
        unsigned offset = 0, size = 0;
        Registers r;
    } pending;

    void start()
    {
        jump_pending = false;
        last_offset = 0x10000;
        next_in_line = 0;
        pending = Pending();
        bus_8086.start(0x100);
        bus_8088.start(0x100);
    }

    // The pending instruction on both bus models, now that the next one,
    // at offset, shows where it went.
    void run_pending(unsigned offset, DosRun& run)
    {
        if (!pending.any)
            return;
        const unsigned char* bytes = &code[pending.offset * 16];
        // A string instruction's next repetition is not a jump.
        bool repeats = clocks[pending.offset].rep && offset == pending.offset;
        bool taken = offset != ((pending.offset + pending.size) & 0xFFFF) && !repeats;
        for (BusModel* bus : {&bus_8086, &bus_8088}) {
            std::string form;
            if (pending.again)
                bus->repeat(bytes, pending.size, pending.r);
            else if (!bus->run(bytes, pending.size, pending.offset, pending.r, taken, offset, form) && bus == &bus_8086)
                run.table_forms.insert(form);
        }
        run.clocks_8086 = static_cast<unsigned long long>(bus_8086.ready());
        run.clocks_8088 = static_cast<unsigned long long>(bus_8088.ready());
        pending.any = false;
    }

    // The instruction of size bytes at offset, with the registers as they
    // are before it runs.
    void instruction(const unsigned char* bytes, unsigned size, unsigned offset, const Registers& r, DosRun& run)
    {
        if (!known[offset]) {
            known[offset] = 1;
            std::string why;
            if (size > 16 || !clocks_8086(bytes, size, clocks[offset], why))
                uncounted[offset] = why + " at " + hex(offset, 4) + "h";
            else
                std::copy(bytes, bytes + size, code.begin() + offset * 16);
        }
        run_pending(offset, run);
        if (jump_pending) {
            bool taken = offset != next_in_line;
            run.clocks += taken ? jump_taken : jump_not_taken;
            jump_pending = false;
        }
        unsigned previous = last_offset;
        last_offset = offset;
        next_in_line = (offset + size) & 0xFFFF;
        auto missing = uncounted.find(offset);
        if (missing != uncounted.end()) {
            if (run.clock_fault.empty())
                run.clock_fault = missing->second;
            return;
        }
        const Clocks& c = clocks[offset];
        bool again = c.rep && offset == previous;  // a repetition: its bytes were fetched for the first
        pending = Pending{true, again, offset, size, r};
        if (c.jump) {
            jump_pending = true;
            jump_taken = c.taken;
            jump_not_taken = c.base;
            return;
        }
        unsigned t;
        if (c.rep) {
            // Each repetition runs the instruction again; the set-up comes
            // with the first.
            t = (again ? 0 : c.base) + (r.cx ? c.per_rep : 0);
        } else {
            t = c.base + c.per_bit * (r.cx & 0xFF);
        }
        std::string why;
        transfers.clear();
        if ((!c.rep || r.cx) && !transfers_8086(&code[offset * 16], size, r, transfers, why)) {
            if (run.clock_fault.empty())
                run.clock_fault = why + " at " + hex(offset, 4) + "h";
            return;
        }
        run.clocks += t;
    }
};

}  // namespace

// The DOS services. Beside them, the 8086 check and the fuzzer's edges,
// which look at each block of straight-line code as it starts; and, only
// when asked, the clock count, which looks at each instruction.
struct DosHost::Engine {
    uc_engine* uc = nullptr;
    bool image_fits = false;  // the image is there, and leaves room in the segment
    // Unicorn 2.0.1 looks for translated code to throw away on every store
    // to memory, at a cost of about 100 ns each. The program's data, from
    // data_start to the end of its segment, is served from `data` instead,
    // through callbacks, which cost a fraction of that. The emulator maps
    // memory in 4 KiB pages, so the segment is placed where a page starts
    // at data_start: the image and the PSP lie in memory, the buffers, the
    // tables and the stack in `data`.
    unsigned psp_segment = 0;
    unsigned data_start = 0;  // the first offset past the image, on a 16-byte boundary
    unsigned block_end = 0;   // the first offset past the program's memory block, up to 10000h
    std::string data;
    const DosSetup* setup = nullptr;
    DosRun* run = nullptr;
    size_t input_pos = 0, written = 0;
    int read_count = 0, write_count = 0;
    unsigned last_error = 0;  // the code of the last call that failed, for INT 21h 59h
    bool loaded = false;
    std::string memory;  // the segment as each run starts with it

    Check8086 check;
    bool edges_on = false;
    EdgeCount edges;
    bool clocks_on = false;
    bool memory_on = false;
    ClockCount clocks;

    unsigned reg(int r)
    {
        unsigned v = 0;
        uc_reg_read(uc, r, &v);
        return v & 0xFFFF;
    }
    void set_reg(int r, unsigned v) { uc_reg_write(uc, r, &v); }
    // The program's memory at an offset in its segment.
    void put(unsigned offset, const char* bytes, size_t n)
    {
        for (size_t i = 0; i < n; i++, offset++) {
            if (offset >= data_start)
                data[offset - data_start] = bytes[i];
            else
                uc_mem_write(uc, linear(psp_segment, offset), &bytes[i], 1);
        }
    }
    void get(unsigned offset, char* bytes, size_t n)
    {
        for (size_t i = 0; i < n; i++, offset++) {
            if (offset >= data_start)
                bytes[i] = data[offset - data_start];
            else
                uc_mem_read(uc, linear(psp_segment, offset), &bytes[i], 1);
        }
    }
    unsigned offset_of(unsigned long long address)
    {
        return static_cast<unsigned>(address - linear(psp_segment, 0)) & 0xFFFF;
    }
    void stop(const std::string& fault)
    {
        if (run->fault.empty())
            run->fault = fault;
        uc_emu_stop(uc);
    }
    // The carry flag says whether a call failed; AX then holds the error code.
    void done(bool failed, unsigned ax)
    {
        unsigned flags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
        flags = failed ? flags | 1 : flags & ~1u;
        uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
        if (failed)
            last_error = ax;
        set_reg(UC_X86_REG_AX, ax);
    }

    void read(unsigned handle, unsigned count, unsigned buf)
    {
        if (handle != 0)
            return stop("a read from handle " + std::to_string(handle));
        run->reads.push_back(count);
        int number = read_count++;
        if (setup->failing_read >= 0 && number >= setup->failing_read)
            return done(true, setup->read_error);
        size_t n = std::min<size_t>(setup->input.size() - input_pos, count);
        if (!setup->pieces.empty()) {
            size_t i = std::min(static_cast<size_t>(number), setup->pieces.size() - 1);
            n = std::min(n, setup->pieces[i]);
        }
        if (buf + n > 0x10000)
            return stop("a read past the end of the segment");
        put(buf, setup->input.data() + input_pos, n);
        input_pos += n;
        done(false, static_cast<unsigned>(n));
    }

    void write(unsigned handle, unsigned count, unsigned buf)
    {
        if (handle != 1 && handle != 2)
            return stop("a write to handle " + std::to_string(handle));
        if (buf + count > 0x10000)
            return stop("a write from past the end of the segment");
        std::string bytes(count, '\0');
        get(buf, &bytes[0], count);
        if (handle == 2) {
            run->err += bytes;
            return done(false, count);
        }
        if (run->closed)
            return stop("a write to handle 1 after it was closed");
        run->writes.push_back(count);
        if (write_count++ == setup->failing_write)
            return done(true, setup->write_error);
        if (setup->write_limit && bytes.size() > setup->write_limit)
            bytes.resize(setup->write_limit);
        bytes.resize(std::min(bytes.size(), setup->disk_room - std::min(setup->disk_room, written)));
        written += bytes.size();
        run->out += bytes;
        done(false, static_cast<unsigned>(bytes.size()));
    }

    // The device information word: a file on drive C, or a character
    // device (bit 7), NUL (bit 2) among them.
    unsigned device_info(unsigned handle)
    {
        if (handle != 1)
            return 0x0002;
        switch (setup->output) {
        case DosSetup::device: return 0x80D3;
        case DosSetup::null_device: return 0x8084;
        default: return 0x0002;
        }
    }

    // DOS 1: the version call answers AL 0, as any call it lacks does, and
    // of the rest only printing a string and ending are served here. A
    // program that goes on as if it had the handle calls is stopped there.
    void int21_dos1(unsigned ax, unsigned dx)
    {
        switch (ax >> 8) {
        case 0x30:
            return set_reg(UC_X86_REG_AX, ax & 0xFF00);
        case 0x09: {
            // To the console, which is standard output; the string ends at a '$'.
            for (unsigned p = dx; p < 0x10000; p++) {
                char c;
                get(p, &c, 1);
                if (c == '$')
                    return;
                run->out += c;
            }
            return stop("a string to print with no '$' before the end of the segment");
        }
        case 0x00:
            run->status = 0;
            return stop("");
        }
        stop("INT 21h with AX=" + hex(ax, 4) + "h under DOS 1, which has no such call");
    }

    void int21()
    {
        unsigned ax = reg(UC_X86_REG_AX), bx = reg(UC_X86_REG_BX);
        unsigned cx = reg(UC_X86_REG_CX), dx = reg(UC_X86_REG_DX);
        if (reg(UC_X86_REG_DS) != psp_segment)
            return stop("INT 21h with DS other than the program's segment");
        if (setup->dos_major < 2)
            return int21_dos1(ax, dx);
        switch (ax >> 8) {
        case 0x3F:
            return read(bx, cx, dx);
        case 0x40:
            return write(bx, cx, dx);
        case 0x4C:
            run->status = static_cast<int>(ax & 0xFF);
            return stop("");
        case 0x30:
            set_reg(UC_X86_REG_BX, 0xFF00);  // BH the OEM, BL:CX a serial number
            set_reg(UC_X86_REG_CX, 0);
            return set_reg(UC_X86_REG_AX, setup->dos_major);
        case 0x3E:
            if (bx != 1 || run->closed)
                return stop("a close of handle " + std::to_string(bx));
            run->closed = true;
            return setup->close_error >= 0 ? done(true, static_cast<unsigned>(setup->close_error)) : done(false, ax);
        case 0x59:
            if (bx != 0 || setup->dos_major < 3)
                return stop("INT 21h 59h with BX=" + hex(bx, 4) + "h under DOS " + std::to_string(setup->dos_major));
            // What DOS leaves in the registers that this call changes.
            for (int r : {UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP,
                          UC_X86_REG_DS, UC_X86_REG_ES})
                set_reg(r, 0x1234);
            set_reg(UC_X86_REG_BX, 0x0D04);  // class: media; action: retry after the user's answer
            return set_reg(UC_X86_REG_AX, setup->extended_error >= 0 ? static_cast<unsigned>(setup->extended_error)
                                                                     : last_error);
        }
        if (ax == 0x4400) {
            if (bx > 2)
                return stop("device information for handle " + std::to_string(bx));
            if (setup->device_info_error >= 0)
                return done(true, static_cast<unsigned>(setup->device_info_error));
            unsigned info = device_info(bx);
            set_reg(UC_X86_REG_DX, info);
            return done(false, info);
        }
        stop("INT 21h with AX=" + hex(ax, 4) + "h, which this DOS does not serve");
    }

    // What the CPU itself pushes for an INT: the flags, CS and IP.
    enum { interrupt_frame = 6 };

    void interrupt(unsigned number)
    {
        if (memory_on) {
            unsigned sp = reg(UC_X86_REG_SP);
            run->lowest_sp = std::min(run->lowest_sp, (sp == 0 ? 0x10000 : sp) - interrupt_frame);
        }
        if (number == 0x21)
            return int21();
        if (number == 0x20) {
            run->status = 0;
            return stop("");
        }
        stop("INT " + hex(number, 2) + "h, which this DOS does not serve");
    }

    void block(unsigned long long address, unsigned size)
    {
        if (++run->blocks > block_limit)
            return stop("the program did not end within " + std::to_string(block_limit) + " blocks");
        unsigned offset = offset_of(address);
        if (edges_on)
            edges.block(offset);
        if (check.checked[offset])
            return;
        std::vector<unsigned char> bytes(size);
        if (uc_mem_read(uc, address, bytes.data(), size) != UC_ERR_OK)
            return stop("a block of code that cannot be read");
        std::string fault = check.block(bytes.data(), size, offset);
        if (!fault.empty())
            stop(fault);
    }

    void instruction(unsigned long long address, unsigned size)
    {
        // The bytes are needed only the first time: the code never changes.
        unsigned offset = offset_of(address);
        unsigned char bytes[16] = {};
        if (!clocks.known[offset] && size <= sizeof bytes)
            uc_mem_read(uc, address, bytes, size);
        int ids[8] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,
                      UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_SP};
        uint64_t values[8] = {};
        void* pointers[8];
        for (int i = 0; i < 8; i++)
            pointers[i] = &values[i];
        uc_reg_read_batch(uc, ids, pointers, 8);
        Registers r;
        unsigned Registers::*fields[8] = {&Registers::ax, &Registers::bx, &Registers::cx, &Registers::dx,
                                          &Registers::si, &Registers::di, &Registers::bp, &Registers::sp};
        for (int i = 0; i < 8; i++)
            r.*fields[i] = static_cast<unsigned>(values[i] & 0xFFFF);
        clocks.instruction(bytes, size, offset, r, *run);
    }
};

namespace {

void on_interrupt(uc_engine*, uint32_t number, void* engine)
{
    static_cast<DosHost::Engine*>(engine)->interrupt(number);
}

uint64_t on_data_read(uc_engine*, uint64_t offset, unsigned size, void* engine)
{
    const std::string& data = static_cast<DosHost::Engine*>(engine)->data;
    uint64_t v = 0;
    for (unsigned i = 0; i < size && offset + i < data.size(); i++)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
    return v;
}

void on_data_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* engine)
{
    DosHost::Engine& e = *static_cast<DosHost::Engine*>(engine);
    if (e.data_start + offset + size > e.block_end)
        return e.stop("a write to " + hex(static_cast<unsigned>(e.data_start + offset), 4) +
                      "h, past the memory block's end at " + hex(e.block_end, 5) + "h");
    for (unsigned i = 0; i < size && offset + i < e.data.size(); i++)
        e.data[offset + i] = static_cast<char>(value >> (8 * i));
    if (!e.memory_on)
        return;
    // A push or a call stores at SP less its size; the emulator may have
    // moved SP by then, or not. Any other store is the program's data.
    unsigned at = e.data_start + static_cast<unsigned>(offset);
    unsigned sp = e.reg(UC_X86_REG_SP);
    if (sp == 0)
        sp = 0x10000;
    if (at + size >= sp && at <= sp)
        e.run->lowest_sp = std::min(e.run->lowest_sp, at);
    else
        e.run->highest_write = std::max(e.run->highest_write, at + size - 1);
}

void on_block(uc_engine*, uint64_t address, uint32_t size, void* engine)
{
    static_cast<DosHost::Engine*>(engine)->block(address, size);
}

void on_instruction(uc_engine*, uint64_t address, uint32_t size, void* engine)
{
    static_cast<DosHost::Engine*>(engine)->instruction(address, size);
}

}  // namespace

DosHost::DosHost(const std::string& image) : engine(new Engine)
{
    engine->image_fits = !image.empty() && image.size() <= 0xFF00 - 0x100;
    // DOS does not clear the memory it gives: fill it with something that
    // is neither zero nor a NUL that would end the environment.
    std::string& memory = engine->memory;
    memory.assign(0x10000, '\xCC');
    memory[0] = '\xCD';  // INT 20h at PSP:0
    memory[1] = '\x20';
    memory[0x2C] = static_cast<char>(env_segment & 0xFF);
    memory[0x2D] = static_cast<char>(env_segment >> 8);
    if (engine->image_fits)
        memory.replace(0x100, image.size(), image);
    engine->data_start = (0x100 + static_cast<unsigned>(image.size()) + 15) & ~15u;
    engine->psp_segment = (0x20000 - (engine->data_start & 0xFFF)) / 16;
    // The data starts a page, and its callbacks serve whole pages: up to
    // the end of the segment and a little past it, which holds nothing.
    unsigned data_linear = linear(engine->psp_segment, engine->data_start);
    unsigned data_end = (linear(engine->psp_segment, 0x10000) + 0xFFF) & ~0xFFFu;
    engine->data.assign(data_end - data_linear, '\xCC');
    uc_hook hook;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &engine->uc) != UC_ERR_OK ||
        uc_mem_map(engine->uc, 0, data_linear, UC_PROT_ALL) != UC_ERR_OK ||
        uc_mmio_map(engine->uc, data_linear, data_end - data_linear, on_data_read, engine, on_data_write, engine) !=
            UC_ERR_OK ||
        uc_mem_map(engine->uc, data_end, 0x100000 - data_end, UC_PROT_ALL) != UC_ERR_OK ||
        uc_hook_add(engine->uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), engine, 1, 0) !=
            UC_ERR_OK ||
        uc_hook_add(engine->uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), engine, 1, 0) !=
            UC_ERR_OK) {
        std::fprintf(stderr, "DosHost: the emulator does not start\n");
        std::abort();
    }
}

void DosHost::count_edges(unsigned char* counters, size_t count)
{
    engine->edges.counters = counters;
    engine->edges.count = count;
    engine->edges_on = counters && count;
}

void DosHost::count_clocks()
{
    if (engine->clocks_on)
        return;
    uc_hook hook;
    if (uc_hook_add(engine->uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_instruction), engine, 1, 0) !=
        UC_ERR_OK) {
        std::fprintf(stderr, "DosHost: the emulator does not watch instructions\n");
        std::abort();
    }
    engine->clocks_on = true;
}

void DosHost::watch_memory()
{
    engine->memory_on = true;
}

DosHost::~DosHost()
{
    uc_close(engine->uc);
    delete engine;
}

DosRun DosHost::run(const DosSetup& setup)
{
    DosRun r;
    Engine& e = *engine;
    if (!e.image_fits) {
        r.fault = "no image to run";
        return r;
    }
    e.setup = &setup;
    e.run = &r;
    e.input_pos = 0;
    e.written = 0;
    e.read_count = 0;
    e.last_error = 0;
    e.write_count = 0;

    // The PSP and the image are written once, and again only after a run
    // that wrote there (its stack, in a block that ends close behind the
    // image); the rest of the segment is written afresh for each run.
    if (!e.loaded) {
        uc_mem_write(e.uc, linear(e.psp_segment, 0), e.memory.data(), e.data_start);
        e.loaded = true;
    }
    e.data.replace(0, e.memory.size() - e.data_start, e.memory, e.data_start, std::string::npos);
    unsigned top = std::min(e.psp_segment + setup.paragraphs, 0xFFFFu);
    const char top_bytes[2] = {static_cast<char>(top & 0xFF), static_cast<char>(top >> 8)};
    e.put(2, top_bytes, 2);
    e.block_end = std::min(setup.paragraphs, 0x1000u) * 16;
    const char zero[2] = {0, 0};  // the word 0 that DOS pushes, for a RET to PSP:0; SP 0 has none
    if (setup.sp != 0)
        e.put(setup.sp & 0xFFFE, zero, 2);
    e.edges.previous = 0;
    e.clocks.start();
    std::string env = setup.environment.empty() ? std::string(1, '\0') : setup.environment;
    env.resize(env.size() + 16, '\xCC');
    uc_mem_write(e.uc, linear(env_segment, 0), env.data(), env.size());

    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        e.set_reg(segment, e.psp_segment);
    e.set_reg(UC_X86_REG_SP, setup.sp);
    e.set_reg(UC_X86_REG_AX, 0);
    e.set_reg(UC_X86_REG_BX, 0);
    e.set_reg(UC_X86_REG_CX, 0xFF);
    e.set_reg(UC_X86_REG_DX, e.psp_segment);
    e.set_reg(UC_X86_REG_SI, 0x100);
    e.set_reg(UC_X86_REG_DI, setup.sp);
    e.set_reg(UC_X86_REG_BP, 0x91C);
    unsigned flags = 0x0202;
    uc_reg_write(e.uc, UC_X86_REG_EFLAGS, &flags);

    uc_err err = uc_emu_start(e.uc, linear(e.psp_segment, 0x100), 0, 0, 0);
    if (err != UC_ERR_OK && r.fault.empty())
        r.fault = std::string("the emulator stopped: ") + uc_strerror(err) + " at " +
                  hex(e.reg(UC_X86_REG_IP), 4) + "h";
    if (r.status < 0 && r.fault.empty())
        r.fault = "the program stopped without ending";
    std::string image(e.data_start - 0x100, '\0');
    uc_mem_read(e.uc, linear(e.psp_segment, 0x100), &image[0], image.size());
    if (e.memory.compare(0x100, image.size(), image) != 0)
        e.loaded = false;
    return r;
}

bool DosHost::available() { return true; }
const char* DosHost::why() { return ""; }

#endif
