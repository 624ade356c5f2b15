// The fast path for machines without a vector unit to lean on, the 8086
// first: a tight pointer loop over the buffers that looks each byte up in
// a table of what it means to the streams and to the filter. For Open
// Watcom the pass is 8086 code, with string instructions.

#include "../fast.h"

// stop: a byte that plain text stops at ('#', LF, CR, Ctrl-Z); digit: a
// byte that continues a number. The 8086 code, which cannot name them,
// tests the bits as 1 and 2.
enum { stop = 1, digit = 2 };

extern "C" const unsigned char hexsuf_kinds[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0,  // LF, CR
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,  // Ctrl-Z
    0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // '#'
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0,  // '0'-'9'
    0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 'A'-'F'
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 'a'-'f'
};

namespace {

// A pass takes at most one input byte for each byte of room left in the
// output, and writes at most two for each, and one more for a number that
// ends at its first byte.
static_assert(text_buffer_size + text_buffer_size + 1 <= 2 * text_buffer_size + text_slack,
              "a pass fits in the output");

// One pass over the input from s, rewriting it into d, up to the CR at
// pass_end or the first Ctrl-Z, where s is left. Each CR before pass_end
// is dropped, even inside a number, and LF is written as CR LF. number
// says, on the way in and on the way out, whether a number is open.
void copy_pass(unsigned char*& s, unsigned char*& d, const unsigned char* pass_end, bool& number)
{
#ifdef __WATCOMC__
    // Plain text goes a word at a time: every byte that can stop it is at
    // most 23h, so a compare that falls through settles most bytes, and
    // the table is read only for the few others. The clocks are an 8086's.
    unsigned char* from = s;
    unsigned char* to = d;
    unsigned char open = number;
    _asm {
        mov si, from
        mov di, to
        mov dx, pass_end
        xor bx, bx
        cmp byte ptr open, 0
        jne digits
    text:
        lodsw
        cmp al, 23h
        jbe low_al
        cmp ah, 23h
        jbe low_ah
        stosw
        lodsw
        cmp al, 23h
        jbe low_al
        cmp ah, 23h
        jbe low_ah
        stosw
        jmp text
    low_ah:
        stosb
        mov al, ah
        inc si
    low_al:
        dec si
        // AL is at most 23h, and SI is past it.
        cmp al, 23h
        je hash
        mov bl, al
        test byte ptr hexsuf_kinds[bx], 1
        jnz text_stop
        stosb
        jmp text
    text_stop:
        cmp al, 0Dh
        je text_cr
        cmp al, 0Ah
        jne leave_text
        mov ax, 0A0Dh
        stosw
        jmp text
    text_cr:
        // Dropped, unless it is the CR at pass_end; with an LF after it,
        // the two go out as they are.
        cmp si, dx
        ja leave_text
        cmp byte ptr [si], 0Ah
        jne text
        inc si
        mov ax, 0A0Dh
        stosw
        jmp text
    hash:
        mov al, '0'
        stosb
    digits:
        lodsb
        mov bl, al
        test byte ptr hexsuf_kinds[bx], 2
        jz number_ends
        stosb
        lodsb
        mov bl, al
        test byte ptr hexsuf_kinds[bx], 2
        jz number_ends
        stosb
        jmp digits
    number_ends:
        cmp al, 0Dh
        je number_cr
        cmp al, 1Ah
        je leave_number
        // The 'H', then the byte that ended the number, as it is.
        mov ah, al
        mov al, 'H'
        cmp ah, 0Ah
        je number_lf
        stosw
        jmp text
    number_lf:
        stosb
        mov ax, 0A0Dh
        stosw
        jmp text
    number_cr:
        cmp si, dx
        ja leave_number
        cmp byte ptr [si], 0Ah
        jne digits
        inc si
        mov al, 'H'
        stosb
        mov ax, 0A0Dh
        stosw
        jmp text
    leave_number:
        mov byte ptr open, 1
        jmp finish
    leave_text:
        mov byte ptr open, 0
    finish:
        dec si
        mov from, si
        mov to, di
    }
    s = from;
    d = to;
    number = open != 0;
#else
    for (;;) {
        unsigned char c = *s;
        if (c == 0x1A || (c == '\r' && s == pass_end))
            return;
        s++;
        if (c == '\r')
            continue;
        if (number) {
            if (hexsuf_kinds[c] & digit) {
                *d++ = c;
                continue;
            }
            *d++ = 'H';
            number = false;  // whatever ended the number is copied as it is, even a '#'
        } else if (c == '#') {
            *d++ = '0';
            number = true;
            continue;
        }
        if (c == '\n')
            *d++ = '\r';
        *d++ = c;
    }
#endif
}

}  // namespace

void fast_copy(TextIn& in, TextOut& out, bool& in_number)
{
    if (out.limit < text_buffer_size)
        return;
    bool number = in_number;
    bool cut = false;
    while (!cut && (in.pos < in.len || text_refill(in))) {
        unsigned char* s = in.buf + in.pos;
        unsigned char* d = out.buf + out.len;
        int room = text_buffer_size - out.len;
        // A CR where the pass ends stops it there, as the CR that text_refill
        // put past the data does, so that it need not watch for the end.
        unsigned char* pass_end = in.len - in.pos > room ? s + room : in.buf + in.len;
        unsigned char kept = *pass_end;
        *pass_end = '\r';
        copy_pass(s, d, pass_end, number);
        cut = *s == 0x1A;  // the character loop ends the input
        *pass_end = kept;
        in.pos = static_cast<int>(s - in.buf);
        out.len = static_cast<int>(d - out.buf);
        if (out.len >= text_buffer_size)
            text_flush_full(out);
    }
    in_number = number;
}
