// The fast path for machines without a vector unit to lean on, the 8086
// first: a tight pointer loop over the buffers that looks bytes up in a
// table of what they mean to the streams and to the filter. For Open
// Watcom the pass is 8086 code, with string instructions.

#include "../fast.h"

// stop: a byte that plain text stops at ('#', LF, CR, Ctrl-Z); digit: a
// byte that continues a number. The 8086 code, which cannot name them,
// tests the bits as 1 and 2.
enum { stop = 1, digit = 2 };

namespace {

// What each byte means, kinds[c] for the byte c. It is made at the first
// call, not kept in the program, which it would make 256 bytes longer.
// For the 8086 it starts at a multiple of 256, so that the code finds a
// byte's kind at the address with page for its high half and the byte
// for its low half.
#ifdef __WATCOMC__
unsigned char kinds_space[2 * 256];
unsigned char page;
#else
unsigned char kinds_space[256];
#endif
unsigned char* kinds;

void make_kinds()
{
#ifdef __WATCOMC__
    unsigned address = reinterpret_cast<unsigned>(kinds_space);  // an offset in the one segment
    page = static_cast<unsigned char>((address + 255) >> 8);
    kinds = kinds_space + (page * 256u - address);
#else
    kinds = kinds_space;
#endif
    kinds['\n'] = kinds['\r'] = kinds[0x1A] = kinds['#'] = stop;
    for (int c = '0'; c <= '9'; c++)
        kinds[c] = digit;
    for (int c = 0; c < 6; c++)
        kinds['A' + c] = kinds['a' + c] = digit;
}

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
    unsigned char kinds_page = page;
    _asm {
        mov si, from
        mov di, to
        mov dx, pass_end
        mov bh, kinds_page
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
        test byte ptr [bx], 1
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
        lodsw
        mov bl, al
        test byte ptr [bx], 2
        jz ends_al
        mov bl, ah
        test byte ptr [bx], 2
        jz ends_ah
        stosw
        jmp digits
    ends_ah:
        stosb
        mov al, ah
        inc si
    ends_al:
        dec si
        // AL ended the number, and SI is past it.
    number_ends:
        cmp al, 0Dh
        je number_cr
        cmp al, 1Ah
        je leave_number
        // The 'H', then the byte that ended the number, as it is; in a
        // table of numbers another often starts right after.
        mov ah, al
        mov al, 'H'
        cmp ah, 0Ah
        je number_lf
        stosw
        cmp byte ptr [si], '#'
        jne text
        inc si
        jmp hash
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
            if (kinds[c] & digit) {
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
    if (!kinds)
        make_kinds();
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
