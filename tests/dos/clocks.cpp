#include "clocks.h"

#include <cstdio>

namespace {

std::string hex(unsigned v)
{
    char s[8];
    std::snprintf(s, sizeof s, "%02Xh", v);
    return s;
}

// The time to form the address of a ModR/M memory operand.
unsigned address_clocks(unsigned modrm, bool segment_override)
{
    static const unsigned no_displacement[8] = {7, 8, 8, 7, 5, 5, 6, 5};  // [BX+SI] ... [BX]; rm 6 is [disp16]
    static const unsigned displacement[8] = {11, 12, 12, 11, 9, 9, 9, 9};
    unsigned mod = modrm >> 6, rm = modrm & 7;
    return (mod == 0 ? no_displacement[rm] : displacement[rm]) + (segment_override ? 2 : 0);
}

// The prefixes before an instruction's opcode: how many, and whether a
// segment override or a REP is among them.
struct Prefixes {
    unsigned count = 0;
    bool override = false, rep = false;
};

Prefixes prefixes(const unsigned char* bytes, unsigned size)
{
    Prefixes p;
    for (; p.count < size; p.count++) {
        unsigned char b = bytes[p.count];
        if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E)
            p.override = true;
        else if (b == 0xF2 || b == 0xF3)
            p.rep = true;
        else
            break;
    }
    return p;
}

}  // namespace

bool clocks_8086(const unsigned char* bytes, unsigned size, Clocks& c, std::string& why)
{
    c = Clocks();
    Prefixes p = prefixes(bytes, size);
    unsigned i = p.count;
    bool override = p.override, rep = p.rep;
    if (i >= size) {
        why = "prefixes without an instruction";
        return false;
    }
    unsigned op = bytes[i];
    unsigned modrm = i + 1 < size ? bytes[i + 1] : 0;
    bool reg_form = modrm >> 6 == 3;
    unsigned ea = address_clocks(modrm, override);
    unsigned sub = modrm >> 3 & 7;  // the operation of a group, or the register
    // The time of an instruction with a ModR/M operand: on a register, or
    // on memory with the time for its address.
    auto rm = [&](unsigned on_register, unsigned on_memory) {
        c.base = reg_form ? on_register : on_memory + ea;
        return true;
    };
    auto fixed = [&](unsigned clocks) {
        c.base = clocks;
        return true;
    };
    auto jump = [&](unsigned taken, unsigned not_taken) {
        c.jump = true;
        c.taken = taken;
        c.base = not_taken;
        return true;
    };
    auto string = [&](unsigned alone, unsigned per_rep) {
        if (!rep)
            return fixed(alone);
        c.rep = true;
        c.base = 9;
        c.per_rep = per_rep;
        return true;
    };
    if (rep && !(op >= 0xA4 && op <= 0xAF && op != 0xA8 && op != 0xA9)) {
        why = "REP before " + hex(op);
        return false;
    }

    if (op < 0x40 && (op & 7) < 6) {  // ADD, OR, ADC, SBB, AND, SUB, XOR, CMP
        bool compare = (op >> 3) == 7;
        switch (op & 7) {
        case 0:
        case 1:
            return rm(3, compare ? 9 : 16);  // r/m, reg
        case 2:
        case 3:
            return rm(3, 9);  // reg, r/m
        default:
            return fixed(4);  // AL or AX, immediate
        }
    }
    switch (op) {
    case 0x06: case 0x0E: case 0x16: case 0x1E:
        return fixed(10);  // PUSH segment
    case 0x07: case 0x17: case 0x1F:
        return fixed(8);  // POP segment
    case 0x80: case 0x81: case 0x82: case 0x83:
        return rm(4, sub == 7 ? 10 : 17);
    case 0x84: case 0x85:
        return rm(3, 9);  // TEST r/m, reg
    case 0x86: case 0x87:
        return rm(4, 17);  // XCHG
    case 0x88: case 0x89: case 0x8C:
        return rm(2, 9);  // MOV r/m, reg or segment
    case 0x8A: case 0x8B: case 0x8E:
        return rm(2, 8);  // MOV reg or segment, r/m
    case 0x8D:
        if (reg_form)
            break;
        return rm(0, 2);  // LEA
    case 0x8F:
        return rm(8, 17);  // POP r/m
    case 0x90:
        return fixed(3);
    case 0x98: return fixed(2);   // CBW
    case 0x99: return fixed(5);   // CWD
    case 0x9C: return fixed(10);  // PUSHF
    case 0x9D: return fixed(8);   // POPF
    case 0x9E: case 0x9F: return fixed(4);  // SAHF, LAHF
    case 0xA0: case 0xA1: case 0xA2: case 0xA3:
        return fixed(10 + (override ? 2 : 0));  // MOV between AL or AX and memory
    case 0xA4: case 0xA5: return string(18, 17);  // MOVS
    case 0xA6: case 0xA7: return string(22, 22);  // CMPS
    case 0xA8: case 0xA9: return fixed(4);        // TEST AL or AX, immediate
    case 0xAA: case 0xAB: return string(11, 10);  // STOS
    case 0xAC: case 0xAD: return string(12, 13);  // LODS
    case 0xAE: case 0xAF: return string(15, 15);  // SCAS
    case 0xC2: return fixed(12);  // RET imm16
    case 0xC3: return fixed(8);   // RET
    case 0xC6: case 0xC7:
        if (sub != 0)
            break;
        return rm(4, 10);  // MOV r/m, immediate
    case 0xCC: return fixed(52);  // INT 3
    case 0xCD: return fixed(51);  // INT n: the call itself; what DOS does is not the program's
    case 0xD0: case 0xD1:
        if (sub == 6)
            break;
        return rm(2, 15);  // shift or rotate by 1
    case 0xD2: case 0xD3:
        if (sub == 6)
            break;
        c.per_bit = 4;
        return rm(8, 20);  // by CL
    case 0xD7: return fixed(11);  // XLAT
    case 0xE0: return jump(19, 5);  // LOOPNE
    case 0xE1: return jump(18, 6);  // LOOPE
    case 0xE2: return jump(17, 5);  // LOOP
    case 0xE3: return jump(18, 6);  // JCXZ
    case 0xE8: return fixed(19);    // CALL near
    case 0xE9: case 0xEB: return fixed(15);  // JMP near, short
    case 0xF5: case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD:
        return fixed(2);  // CMC, CLC, STC, CLI, STI, CLD, STD
    case 0xF6: case 0xF7:
        if (sub == 0)
            return rm(5, 11);  // TEST r/m, immediate
        if (sub == 2 || sub == 3)
            return rm(3, 16);  // NOT, NEG
        if (sub == 6 && op == 0xF7)
            return rm(162, 168);  // DIV r/m16, at its longest
        break;
    case 0xFE:
        if (sub < 2)
            return rm(3, 15);  // INC, DEC r/m8
        break;
    case 0xFF:
        switch (sub) {
        case 0: case 1: return rm(2, 15);  // INC, DEC r/m16
        case 2: return rm(16, 21);         // CALL near indirect
        case 4: return rm(11, 18);         // JMP near indirect
        case 6: return rm(11, 16);         // PUSH r/m
        }
        break;
    }
    if (op >= 0x40 && op <= 0x4F)
        return fixed(2);  // INC, DEC reg16
    if (op >= 0x50 && op <= 0x57)
        return fixed(11);  // PUSH reg
    if (op >= 0x58 && op <= 0x5F)
        return fixed(8);  // POP reg
    if (op >= 0x70 && op <= 0x7F)
        return jump(16, 4);  // Jcc
    if (op >= 0x91 && op <= 0x97)
        return fixed(3);  // XCHG AX, reg
    if (op >= 0xB0 && op <= 0xBF)
        return fixed(4);  // MOV reg, immediate
    why = "no 8086 clock count for " + hex(op) + (op >= 0x80 ? " /" + std::to_string(sub) : "");
    return false;
}

namespace {

// The offset of a ModR/M memory operand, from the ModR/M byte at m and
// the displacement after it.
unsigned effective_address(const unsigned char* m, const Registers& r)
{
    unsigned mod = m[0] >> 6, rm = m[0] & 7;
    if (mod == 0 && rm == 6)
        return m[1] | m[2] << 8u;  // [disp16]
    static const unsigned Registers::*const base[8][2] = {
        {&Registers::bx, &Registers::si}, {&Registers::bx, &Registers::di}, {&Registers::bp, &Registers::si},
        {&Registers::bp, &Registers::di}, {&Registers::si, nullptr},        {&Registers::di, nullptr},
        {&Registers::bp, nullptr},        {&Registers::bx, nullptr}};
    unsigned a = mod == 1 ? static_cast<unsigned>(static_cast<signed char>(m[1])) : mod == 2 ? m[1] | m[2] << 8u : 0;
    for (auto reg : base[rm])
        if (reg)
            a += r.*reg;
    return a & 0xFFFF;
}

}  // namespace

bool transfers_8086(const unsigned char* bytes, unsigned size, const Registers& r, std::vector<Transfer>& out,
                    std::string& why)
{
    unsigned i = prefixes(bytes, size).count;
    if (i >= size) {
        why = "prefixes without an instruction";
        return false;
    }
    unsigned op = bytes[i];
    const unsigned char* m = bytes + i + 1;
    bool memory = i + 1 < size && m[0] >> 6 != 3;
    unsigned sub = i + 1 < size ? m[0] >> 3 & 7 : 0;
    bool w = op & 1;
    auto operand = [&](bool word, int count) {  // the ModR/M operand, read or written `count` times
        if (memory)
            for (int k = 0; k < count; k++)
                out.push_back({effective_address(m, r), word});
        return true;
    };
    auto at = [&](unsigned offset, bool word) { out.push_back({offset & 0xFFFF, word}); };
    auto push = [&](unsigned k) { at(r.sp - 2 * k, true); };  // the kth word pushed
    if (op < 0x40 && (op & 7) < 4)
        return operand(w, (op & 7) < 2 && (op >> 3) != 7 ? 2 : 1);  // r/m, reg writes back but for CMP
    switch (op) {
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x9C:
        return push(1), true;
    case 0x07: case 0x17: case 0x1F: case 0x9D:
        return at(r.sp, true), true;
    case 0x80: case 0x81: case 0x82: case 0x83:
        return operand(w, sub == 7 ? 1 : 2);
    case 0x84: case 0x85: case 0x8A: case 0x8B: case 0x88: case 0x89:
        return operand(w, 1);
    case 0x86: case 0x87:
        return operand(w, 2);
    case 0x8C: case 0x8E:
        return operand(true, 1);
    case 0x8D:
        return true;  // LEA: an address, not a transfer
    case 0x8F:
        at(r.sp, true);
        return operand(true, 1);
    case 0xA0: case 0xA1: case 0xA2: case 0xA3:
        return at(m[0] | m[1] << 8u, w), true;
    case 0xA4: case 0xA5: case 0xA6: case 0xA7:
        at(r.si, w);
        return at(r.di, w), true;
    case 0xAA: case 0xAB: case 0xAE: case 0xAF:
        return at(r.di, w), true;
    case 0xAC: case 0xAD:
        return at(r.si, w), true;
    case 0xC2: case 0xC3:
        return at(r.sp, true), true;
    case 0xC6: case 0xC7:
        return operand(w, 1);
    case 0xCC: case 0xCD:
        // FLAGS, CS and IP pushed, and the vector's two words read.
        push(1), push(2), push(3);
        at((op == 0xCC ? 3 : m[0]) * 4u, true);
        return at((op == 0xCC ? 3 : m[0]) * 4u + 2, true), true;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3:
        return operand(w, 2);
    case 0xD7:
        return at(r.bx + (r.ax & 0xFF), false), true;
    case 0xE8:
        return push(1), true;
    case 0xF6: case 0xF7:
        return operand(w, sub == 2 || sub == 3 ? 2 : 1);
    case 0xFE:
        return operand(false, 2);
    case 0xFF:
        if (sub < 2)
            return operand(true, 2);
        if (sub == 2) {
            operand(true, 1);
            return push(1), true;
        }
        if (sub == 4)
            return operand(true, 1);
        if (sub == 6) {
            operand(true, 1);
            return push(1), true;
        }
        break;
    }
    if (op >= 0x50 && op <= 0x57)
        return push(1), true;
    if (op >= 0x58 && op <= 0x5F)
        return at(r.sp, true), true;
    if ((op >= 0x40 && op <= 0x4F) || (op >= 0x70 && op <= 0x7F) || (op >= 0x90 && op <= 0x99) ||
        op == 0x9E || op == 0x9F || op == 0xA8 || op == 0xA9 || (op >= 0xB0 && op <= 0xBF) ||
        (op >= 0xE0 && op <= 0xE3) || op == 0xE9 || op == 0xEB || op == 0xF5 || (op >= 0xF8 && op <= 0xFD) ||
        (op < 0x40 && (op & 7) >= 4))
        return true;  // registers and immediates only
    why = "no transfers known for " + hex(op);
    return false;
}
