#include "bus.h"

#include <algorithm>
#include <cstdio>
#include <limits>

// What the execution unit does for one instruction, in order. Each step's
// delay counts from the step before it: from the clock its byte was read,
// or the T4 of its bus cycle, or the flush.
struct BusModel::Step {
    enum Kind {
        byte,           // read the instruction's next byte from the queue
        read,           // ask for a bus cycle reading memory
        write,          // ask for a bus cycle writing memory
        stop_fetching,  // no fetch starts after this
        flush,          // empty the queue and fetch at the target
        done,           // the next first byte can be read
        done_from_first // the same, counted from the instruction's first byte
    } kind;
    int delay;
    bool word = false;
    unsigned address = 0;
};

bool has_modrm(unsigned op)
{
    return (op < 0x40 && (op & 7) < 4) || (op >= 0x80 && op <= 0x8F) || op == 0xC6 || op == 0xC7 ||
           (op >= 0xD0 && op <= 0xD3) || op == 0xF6 || op == 0xF7 || op == 0xFE || op == 0xFF;
}

namespace {

using Step = BusModel::Step;

// The bytes of immediate data after the ModR/M byte and its displacement.
unsigned immediate_size(unsigned op, unsigned sub)
{
    if (op == 0x80 || op == 0x82 || op == 0x83 || op == 0xC6 || (op == 0xF6 && sub == 0))
        return 1;
    if (op == 0x81 || op == 0xC7 || (op == 0xF7 && sub == 0))
        return 2;
    return 0;
}

// When, after its ModR/M byte, a form's memory address is ready: reads of
// its displacement on the way, and the delay from the last byte read. A
// word of displacement whose high byte is at an even address, the queue's
// word, is ready a clock sooner. ip is the instruction's.
int address_steps(unsigned modrm, unsigned ip, std::vector<Step>& steps)
{
    static const int ready[8] = {6, 7, 7, 6, 4, 4, 4, 4};  // [BX+SI] ... [BX]
    unsigned mod = modrm >> 6, rm = modrm & 7;
    int aligned = (ip + 3) % 2 == 0 ? 1 : 0;  // the displacement's high byte follows it at ip + 3
    if (mod == 0 && rm == 6) {  // [disp16]
        steps.push_back({Step::byte, 2});
        steps.push_back({Step::byte, 1});
        return 3 - aligned;
    }
    if (mod == 0)
        return ready[rm];
    steps.push_back({Step::byte, ready[rm]});
    if (mod == 1)
        return 4;
    steps.push_back({Step::byte, 1});
    return 4 - aligned;
}

// The forms whose times were fitted to the traces; false for the rest.
// The delays were found form by form in bench/dos_traces's data, and are
// held to it by the DosBus tests.
bool eu_steps(const unsigned char* b, unsigned size, unsigned ip, const Registers& r, bool taken,
              const Clocks& table, std::vector<Step>& s)
{
    unsigned op = b[0];
    auto done = [&](int delay) { s.push_back({Step::done, delay}); };
    auto read = [&](int delay, bool word, unsigned address) { s.push_back({Step::read, delay, word, address}); };
    auto write = [&](int delay, bool word, unsigned address) { s.push_back({Step::write, delay, word, address}); };
    auto bytes = [&](int first, unsigned count) {
        for (unsigned i = 0; i < count; i++)
            s.push_back({Step::byte, i == 0 ? first : 1});
    };
    auto jump = [&](int stop, int flush) {
        s.push_back({Step::stop_fetching, stop});
        s.push_back({Step::flush, flush});
    };
    if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0xF2 || op == 0xF3)
        return false;  // prefixes: not fitted
    if (op >= 0x70 && op <= 0x7F) {  // Jcc
        bytes(2, 1);
        if (taken)
            jump(2, 7);
        else
            done(2);
        return true;
    }
    switch (op) {
    case 0xEB:  // JMP short
        bytes(2, 1);
        jump(1, 6);
        return true;
    case 0xE9:  // JMP near
        bytes(2, 2);
        jump(0, 5);
        return true;
    case 0xE2:  // LOOP
        bytes(4, 1);
        if (taken)
            jump(1, 6);
        else
            done(1);
        return true;
    case 0xE3:  // JCXZ
        bytes(4, 1);
        if (taken)
            jump(2, 7);
        else
            done(2);
        return true;
    case 0xE8:  // CALL near: the push follows the flush
        bytes(2, 2);
        jump(0, 5);
        write(4, true, (r.sp - 2) & 0xFFFF);
        done(0);
        return true;
    case 0xC3:  // RET
        s.push_back({Step::stop_fetching, 0});
        read(2, true, r.sp);
        s.push_back({Step::flush, 2});
        return true;
    case 0xAC: case 0xAD:  // LODS
        read(3, op & 1, r.si);
        done(4);
        return true;
    case 0xAA: case 0xAB:  // STOS
        write(3, op & 1, r.di);
        done(3);
        return true;
    case 0x06: case 0x0E: case 0x16: case 0x1E:  // PUSH segment
        write(5, true, (r.sp - 2) & 0xFFFF);
        done(0);
        return true;
    case 0x07: case 0x17: case 0x1F:  // POP segment
        read(2, true, r.sp);
        done(1);
        return true;
    }
    if (op >= 0x50 && op <= 0x57) {  // PUSH reg
        write(5, true, (r.sp - 2) & 0xFFFF);
        done(0);
        return true;
    }
    if (op >= 0x58 && op <= 0x5F) {  // POP reg
        read(2, true, r.sp);
        done(1);
        return true;
    }
    const int clocks = static_cast<int>(table.base + table.per_bit * (r.cx & 0xFF));
    bool plain = (op >= 0x40 && op <= 0x4F) || (op >= 0x90 && op <= 0x99) || op == 0x9E || op == 0x9F ||
                 op == 0xF5 || (op >= 0xF8 && op <= 0xFD);
    if (plain) {
        s.push_back({Step::done_from_first, clocks});
        return true;
    }
    bool immediate = (op >= 0xB0 && op <= 0xBF) || op == 0xA8 || op == 0xA9 || (op < 0x40 && (op & 7) >= 4 && (op & 7) < 6);
    if (immediate) {  // MOV reg, TEST, and ALU on AL or AX with an immediate
        bytes(2, size - 1);
        s.push_back({Step::done_from_first, clocks});
        return true;
    }
    if (!has_modrm(op) || size < 2)
        return false;
    unsigned modrm = b[1], sub = modrm >> 3 & 7;
    if ((op == 0xF6 || op == 0xF7) && sub >= 4)
        return false;  // MUL and DIV: their time is the operands'
    unsigned imm = immediate_size(op, sub);
    bool on_registers = modrm >> 6 == 3;
    if ((op == 0xFF && sub >= 2 && (sub != 6 || on_registers)) || op == 0x8F ||
        ((op == 0xC6 || op == 0xC7) && on_registers))
        return false;  // not fitted: calls, jumps and the stack through ModR/M, MOV immediate to a register
    if (on_registers) {
        bytes(1, 1 + imm);
        s.push_back({Step::done_from_first, clocks});
        return true;
    }
    // On memory: the address, then the form's own cycles.
    std::vector<Transfer> transfers;
    std::string why;
    if (!transfers_8086(b, size, r, transfers, why) || transfers.empty())
        return false;
    const Transfer& at = transfers[0];
    s.push_back({Step::byte, 1});
    int ready = address_steps(modrm, ip, s);
    bool compare = (op < 0x40 && (op >> 3) == 7) || ((op >= 0x80 && op <= 0x83) && sub == 7);
    bool reads = (op < 0x40 && ((op & 7) >= 2 || (op >> 3) == 7)) || op == 0x84 || op == 0x85 || op == 0x8A ||
                 op == 0x8B || op == 0x8E || (op >= 0x80 && op <= 0x83 && sub == 7) || (op == 0xF6 && sub == 0) ||
                 (op == 0xF7 && sub == 0);
    bool writes = op == 0x88 || op == 0x89 || op == 0x8C || op == 0xC6 || op == 0xC7;
    bool modifies = (op < 0x40 && (op & 7) < 2 && !compare) || (op >= 0x80 && op <= 0x83 && sub != 7) ||
                    (op >= 0xD0 && op <= 0xD1) || op == 0xFE || ((op == 0xF6 || op == 0xF7) && (sub == 2 || sub == 3)) ||
                    (op == 0xFF && sub < 2);
    if (reads) {
        read(ready, at.word, at.offset);
        if (imm) {
            bytes(1, imm);
            done(imm == 1 ? 5 : 4);
        } else {
            done(op == 0x8A || op == 0x8B || op == 0x8E ? 3 : 4);
        }
        return true;
    }
    if (writes) {
        if (imm) {
            write(ready + 2, at.word, at.offset);
            bytes(1, imm);
            done(imm == 1 ? 2 : 1);
        } else {
            write(ready + 2, at.word, at.offset);
            done(op == 0x8C ? 1 : 2);
        }
        return true;
    }
    if (modifies && !imm) {
        read(ready, at.word, at.offset);
        write(0, at.word, at.offset);
        done(op >= 0xD0 && op <= 0xD3 ? 4 : 5);
        return true;
    }
    if (op == 0xFF && sub == 6) {  // PUSH r/m
        read(ready, true, at.offset);
        write(0, true, (r.sp - 2) & 0xFFFF);
        done(5);
        return true;
    }
    return false;
}

}  // namespace

BusModel::BusModel(bool i8088) : i8088(i8088), queue_size(i8088 ? 4 : 6) {}

void BusModel::start(unsigned ip)
{
    queue.clear();
    fetch_ip = ip;
    t4 = prefetch_t4 = eu_t4 = -1000;
    room_at = -2;  // so that the first fetch starts at clock 0
    suspended_at = -1;
    eu_ready = 0;
}

void BusModel::start_full(unsigned ip, unsigned queued)
{
    start(ip + queued);
    queue.assign(queued, -1000);
    room_at = -1000;
}

unsigned BusModel::fetch_size() const
{
    return i8088 || (fetch_ip & 1) ? 1 : 2;
}

bool BusModel::full() const
{
    return queue.size() + fetch_size() > queue_size;
}

// Starts the fetches that begin before `until`, and before the unit's own
// bus cycle asked for at `request` (-1: none).
void BusModel::fetch_until(long long until, long long request)
{
    while (!full()) {
        long long t1 = std::max(room_at + 2, t4 + 1);
        if ((suspended_at >= 0 && t1 > suspended_at) || (request >= 0 && request <= t1) || t1 >= until)
            return;
        unsigned n = fetch_size();
        t4 = prefetch_t4 = t1 + 3;
        queue.insert(queue.end(), n, t1 + 5);
        fetch_ip = (fetch_ip + n) & 0xFFFF;
    }
}

long long BusModel::read_byte(long long at)
{
    fetch_until(at);
    if (queue.empty()) {
        suspended_at = -1;  // what is to run must be fetched
        fetch_until(std::numeric_limits<long long>::max());
    }
    long long t = std::max(at, queue.front());
    fetch_until(t);
    bool was_full = full();
    queue.pop_front();
    if (was_full && !full())
        room_at = t;
    return t;
}

long long BusModel::eu_cycle(long long request, bool follows)
{
    fetch_until(request + 1, request);
    long long t1 = follows || request < t4 ? t4 + 1 : std::max(request + 2, t4 + 3);
    t4 = eu_t4 = t1 + 3;
    return t4;
}

long long BusModel::flush(long long at, unsigned target)
{
    fetch_until(at);
    long long e = std::max({at, prefetch_t4 + 5, eu_t4 + 2});
    queue.clear();
    fetch_ip = target;
    room_at = e;
    suspended_at = -1;
    return e;
}

long long BusModel::next_first_byte()
{
    return read_byte(eu_ready);
}

// 4 clocks for each word the instruction moves in two bus cycles.
long long BusModel::split_words(const unsigned char* bytes, unsigned size, const Registers& r)
{
    std::vector<Transfer> transfers;
    std::string why;
    long long t = 0;
    if (transfers_8086(bytes, size, r, transfers, why))
        for (const Transfer& x : transfers)
            t += x.word && (i8088 || (x.offset & 1)) ? 4 : 0;
    return t;
}

// A form without steps of its own: Intel's time for it, with the words it
// moves in two bus cycles, and the queue emptied where it went elsewhere.
void BusModel::table_time(const unsigned char* bytes, unsigned size, const Registers& r, long long first,
                          std::string& why)
{
    Clocks c;
    long long t = 0;
    if (clocks_8086(bytes, size, c, why))
        t = c.base + (c.rep && r.cx ? c.per_rep : 0) + c.per_bit * (r.cx & 0xFF) + split_words(bytes, size, r);
    for (unsigned i = 1; i < size; i++)
        read_byte(first + static_cast<long long>(i));
    eu_ready = first + t;
}

void BusModel::repeat(const unsigned char* bytes, unsigned size, const Registers& r)
{
    Clocks c;
    std::string why;
    if (r.cx && clocks_8086(bytes, size, c, why))
        eu_ready += c.per_rep + split_words(bytes, size, r);
}

bool BusModel::run(const unsigned char* bytes, unsigned size, unsigned ip, const Registers& r, bool taken,
                   unsigned target, std::string& why)
{
    long long first = read_byte(eu_ready);
    Clocks table;
    std::string table_why;
    bool timed = clocks_8086(bytes, size, table, table_why);
    std::vector<Step> steps;
    if (!timed || !eu_steps(bytes, size, ip, r, taken, table, steps)) {
        char name[8];
        std::snprintf(name, sizeof name, "%02Xh", bytes[0]);
        why = name;
        table_time(bytes, size, r, first, table_why);
        bool interrupt = bytes[0] == 0xCD || bytes[0] == 0xCC;
        if (taken || interrupt) {
            // The table's time includes the fetch at the target: the first
            // byte comes 7 clocks after the flush.
            eu_ready = flush(std::max(first, eu_ready - 7), target);
        }
        return false;
    }
    long long last = first, ready = first;
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::byte:
            last = read_byte(last + s.delay);
            break;
        case Step::read:
        case Step::write: {
            bool two = s.word && (i8088 || (s.address & 1));
            last = eu_cycle(last + s.delay, false);
            if (two)
                last = eu_cycle(last, true);
            break;
        }
        case Step::stop_fetching:
            fetch_until(last + s.delay + 1);
            suspended_at = last + s.delay;
            break;
        case Step::flush:
            last = flush(last + s.delay, target);
            break;
        case Step::done:
            ready = std::max(ready, last + s.delay);
            break;
        case Step::done_from_first:
            ready = std::max(ready, first + s.delay);
            break;
        }
    }
    eu_ready = ready;
    return true;
}
