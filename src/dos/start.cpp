// Start-up of HEXSUF.COM. DOS loads the image at offset 100h of a segment
// that also holds the PSP, with SP at the top of the memory it could give.

#include "../filter.h"
#include "../startup.h"

extern "C" int dos_start_check();
extern "C" int dos_no_memory();

// In order: widen SP into ESP for code that addresses the stack through
// ESP, check that data and stack fit below SP, zero the .bss (DOS does
// not), run the environment check and main, and end with the status they
// return.
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    cmpl $__stack_floor, %esp
    jb 1f
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll dos_start_check
    testl %eax, %eax
    jnz 2f
    calll main
    jmp 2f
1:  calll dos_no_memory
2:  movb $0x4c, %ah
    int $0x21
)");

namespace {

// The byte at offset off of the segment seg.
unsigned char far_byte(unsigned short seg, unsigned short off)
{
    unsigned char b;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%%bx), %0" : "=q"(b) : "r"(seg), "b"(off));
    return b;
}

}  // namespace

// 0 when the environment block (a run of NUL-terminated strings, ended by
// one more NUL) ends within its first 32767 bytes; otherwise reports and
// returns the exit status 3.
extern "C" int dos_start_check()
{
    unsigned short env = *reinterpret_cast<volatile unsigned short*>(0x2C);  // in the PSP
    unsigned char prev = 0;
    for (unsigned short i = 0; i < env_block_limit; i++) {
        unsigned char b = far_byte(env, i);
        if (b == 0 && (i == 0 || prev == 0))
            return 0;
        prev = b;
    }
    return start_failure();
}

// DOS gave the program less memory than its data and stack need.
extern "C" int dos_no_memory()
{
    return start_failure();
}

extern "C" int main()
{
    return hexsuf_run();
}
