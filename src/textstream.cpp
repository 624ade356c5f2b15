#include "textstream.h"

#include "sys.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void text_open_in(TextIn& in, int handle)
{
    in.handle = handle;
    in.pos = 0;
    in.len = 0;
    in.ended = false;
}

void text_open_out(TextOut& out, int handle)
{
    out.handle = handle;
    out.len = 0;
    out.limit = sys_is_char_device(handle) ? 1 : text_buffer_size;
}

bool text_refill(TextIn& in)
{
    in.pos = 0;
    in.len = 0;
    if (in.ended)
        return false;
    int n = sys_read(in.handle, in.buf, text_buffer_size);
    if (n <= 0) {
        in.ended = true;
        return false;
    }
    in.len = n;
    in.buf[n] = '\r';  // a special byte past the data ends every scan in time
    return true;
}

void text_flush(TextOut& out)
{
    const unsigned char* p = out.buf;
    int n = out.len;
    while (n > 0) {
        int done = sys_write(out.handle, p, n);
        if (done <= 0)
            break;
        p += done;
        n -= done;
    }
    out.len = 0;
}

// Runs of ordinary bytes are moved a block at a time, with the vector unit
// where the compiler has one. Through ordinary bytes and line ends the loop
// steps by whole blocks, so that it never waits on the scan of one block
// before it can load the next.
#ifdef __SSE2__
constexpr int block_size = 16;
#else
constexpr int block_size = sizeof(unsigned long);  // a machine word
#endif
static_assert(3 * block_size <= text_slack, "block moves reach up to three blocks past the data");
typedef unsigned char Block __attribute__((vector_size(block_size)));

static inline Block load_block(const unsigned char* p)
{
    Block b;
    __builtin_memcpy(&b, p, block_size);
    return b;
}

static inline void store_block(unsigned char* p, Block b)
{
    __builtin_memcpy(p, &b, block_size);
}

// Bit i set where byte i of v is true (0xFF).
static inline unsigned byte_mask(Block v)
{
#ifdef __SSE2__
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
    // A multiply gathers bit i of byte i into the top byte of the word.
    using Word = unsigned long;
    constexpr Word low_bits = ~Word(0) / 255;
    Word diagonal = 0;
    for (int i = 0; i < block_size; i++)
        diagonal |= Word(1) << (9 * i);
    Word w;
    __builtin_memcpy(&w, &v, block_size);
    return static_cast<unsigned>((w & diagonal) * low_bits >> (8 * block_size - 8));
#endif
}

// Writes len bytes of the block at s to d, with a CR in front of each LF
// whose bit is set in line_ends, and returns the end of what it wrote. It
// may write up to two blocks past that end.
static inline unsigned char* put_block(unsigned char* d, const unsigned char* s, int len,
                                       unsigned line_ends)
{
    store_block(d, load_block(s));
    // Text seldom has more than two line ends in a block: those two go
    // without a branch. Where there is none, the CR and the copy land past
    // the end, where they do no harm.
    for (int i = 0; i < 2; i++) {
        int k = __builtin_ctz(line_ends | (1u << block_size));
        d[k] = '\r';
        d += line_ends != 0;
        store_block(d + k, load_block(s + k));  // the rest, from the LF on, one further
        line_ends &= line_ends - 1;
    }
    while (line_ends) {
        int k = __builtin_ctz(line_ends);
        line_ends &= line_ends - 1;
        d[k] = '\r';
        d++;
        store_block(d + k, load_block(s + k));
    }
    return d + len;
}

// Writes the buffer's first 512 bytes and moves what lies past them down.
static void flush_full(TextOut& out)
{
    int past = out.len - text_buffer_size;
    out.len = text_buffer_size;
    text_flush(out);
    __builtin_memcpy(out.buf, out.buf + text_buffer_size, static_cast<unsigned>(past));
    out.len = past;
}

// text_copy_until for output that must go out as each character is made.
static int copy_unbuffered(TextIn& in, TextOut& out, unsigned char stop)
{
    for (;;) {
        int c = text_get(in);
        if (c == text_eof || c == stop)
            return c;
        text_put(out, c);
    }
}

int text_copy_until(TextIn& in, TextOut& out, unsigned char stop)
{
    if (in.pos < in.len && in.buf[in.pos] == stop) {  // an empty run: no need to set up
        in.pos++;
        return stop;
    }
    if (out.limit < text_buffer_size)
        return copy_unbuffered(in, out, stop);
    for (;;) {
        if (in.pos == in.len && !text_refill(in))
            return text_eof;
        const unsigned char* s = in.buf + in.pos;
        const unsigned char* s_end = in.buf + in.len;
        unsigned char* d = out.buf + out.len;
        const unsigned char* d_full = out.buf + text_buffer_size;
        bool at_special = false;
        // Output may run past the 512 bytes into the slack; flush_full then
        // writes exactly 512, as if each character had been put on its own.
        while (d < d_full) {
            Block b = load_block(s);
            unsigned line_ends = byte_mask(b == '\n');
            unsigned others = byte_mask((b == stop) | (b == '\r') | (b == 0x1A));
            int len = block_size;
            if (others) {
                len = __builtin_ctz(others);
                line_ends &= (1u << len) - 1;
            }
            d = put_block(d, s, len, line_ends);
            s += len;
            if (others) {
                if (s == s_end)
                    break;  // the CR that text_refill put past the data
                if (*s != '\r') {
                    at_special = true;
                    break;
                }
                s++;  // a CR is dropped
            }
        }
        in.pos = static_cast<int>(s - in.buf);
        out.len = static_cast<int>(d - out.buf);
        if (out.len >= text_buffer_size)
            flush_full(out);
        if (!at_special)
            continue;
        unsigned char b = in.buf[in.pos++];
        if (b == stop)
            return stop;
        return text_end(in);  // a Ctrl-Z
    }
}
