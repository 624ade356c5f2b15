#pragma once

// DOS text streams over raw handles. On the way in every CR byte is
// dropped and the first Ctrl-Z ends the input for good; on the way out LF
// is written as CR LF. Both sides go through 512-byte buffers, except that
// output to a character device is written as each character is produced.
// Input is refilled by one read whenever its buffer runs empty; output
// leaves in writes of 512 bytes as its buffer fills, and the rest on
// text_flush. Failures are not reported: a failed read ends the input, and
// bytes that cannot be written are dropped.

constexpr int text_buffer_size = 512;
constexpr int text_eof = -1;

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Text is moved a block of bytes at a time, with the vector unit where the
// compiler has one and a machine word at a time where it has not.
// Four blocks make a chunk, with a bit for each of its bytes in a mask.
#ifdef __SSE2__
constexpr int text_block_size = 16;
typedef unsigned long long TextMask;
#else
constexpr int text_block_size = 8;
typedef unsigned TextMask;
#endif
constexpr int text_chunk_blocks = 4;
constexpr int text_chunk_size = text_chunk_blocks * text_block_size;
static_assert(text_chunk_size <= 8 * sizeof(TextMask), "a mask holds a chunk");
typedef unsigned char TextBlock __attribute__((vector_size(text_block_size)));

inline TextBlock text_load_block(const unsigned char* p)
{
    TextBlock b;
    __builtin_memcpy(&b, p, text_block_size);
    return b;
}

inline void text_store_block(unsigned char* p, TextBlock b)
{
    __builtin_memcpy(p, &b, text_block_size);
}

// Room past each buffer for block moves that reach beyond the data: the
// output of a chunk can be twice its size, and stores reach two blocks on.
constexpr int text_slack = 12 * text_block_size;
static_assert(1 + 2 * text_chunk_size + 2 * text_block_size + 1 <= text_slack,
              "a chunk's output, and the stores that reach past it, fit in the slack");
static_assert(text_block_size % 8 == 0, "a block's bits in a mask are whole bytes");

struct TextIn {
    int handle;
    int pos;     // the unread bytes are buf[pos, len)
    int len;
    bool ended;  // nothing more will be read
    unsigned char buf[text_buffer_size + text_slack];
};

struct TextOut {
    int handle;
    int len;    // bytes held in buf
    int limit;  // buf is written out when len reaches this: 512, or 1 unbuffered
    unsigned char buf[text_buffer_size + text_slack];
};

void text_open_in(TextIn& in, int handle);
void text_open_out(TextOut& out, int handle);

// Reads the next buffer from the handle. False once the input has ended.
bool text_refill(TextIn& in);

// Writes out whatever output is held, continuing after short writes.
void text_flush(TextOut& out);

// Writes the first 512 bytes held and keeps those past them.
void text_flush_full(TextOut& out);

// A Ctrl-Z has been read: nothing after it is delivered or read.
inline int text_end(TextIn& in)
{
    in.ended = true;
    in.pos = in.len;
    return text_eof;
}

// The next character, 0-255, or text_eof once the input has ended.
inline int text_get(TextIn& in)
{
    while (in.pos < in.len || text_refill(in)) {
        unsigned char c = in.buf[in.pos++];
        if (c != '\r' && c != 0x1A)
            return c;
        if (c == 0x1A)
            return text_end(in);
    }
    return text_eof;
}

inline void text_put_byte(TextOut& out, unsigned char b)
{
    out.buf[out.len++] = b;
    if (out.len >= out.limit)
        text_flush(out);
}

// Writes the character c, 0-255.
inline void text_put(TextOut& out, int c)
{
    if (c == '\n')
        text_put_byte(out, '\r');
    text_put_byte(out, static_cast<unsigned char>(c));
}

// Bit i set where byte i of v is true (0xFF).
inline unsigned text_block_mask(TextBlock v)
{
#ifdef __SSE2__
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
    // A multiply gathers bit i of byte i into the top byte of the word.
    using Word = unsigned long long;
    constexpr Word low_bits = ~Word(0) / 255;
    Word diagonal = 0;
    for (int i = 0; i < text_block_size; i++)
        diagonal |= Word(1) << (9 * i);
    Word w;
    __builtin_memcpy(&w, &v, text_block_size);
    return static_cast<unsigned>((w & diagonal) * low_bits >> (8 * text_block_size - 8));
#endif
}

// For each byte of the mask m, the number of bits set in it and in all the
// bytes below it.
inline TextMask text_count_bits_below(TextMask m)
{
    constexpr TextMask ones = ~TextMask(0) / 255;  // 0x01 in every byte
    m -= m >> 1 & ones * 0x55;
    m = (m & ones * 0x33) + (m >> 2 & ones * 0x33);
    m = (m + (m >> 4)) & ones * 0x0F;
    return m * ones;
}

// Copies text from in to out a chunk at a time, letting the caller rewrite
// it on the way. edit(b, len) is given the chunk's blocks b, whose first len
// bytes, at least one, are the next characters (none is CR or Ctrl-Z; the
// rest is not text). It may rewrite bytes in b, may make len smaller to
// take no more of them, and returns a mask of the bytes, among the first
// len, before which the byte insert is to be written; the layer writes the
// CR of each line end itself. Returns when the caller is to take the next
// character itself: when an edit made len smaller, when the input has
// ended, and at once when the output is written a character at a time.
template <typename Edit>
void text_copy_blocks(TextIn& in, TextOut& out, unsigned char insert, Edit edit)
{
    constexpr int n = text_block_size;
    constexpr int blocks = text_chunk_blocks;
    if (out.limit < text_buffer_size)
        return;
    // The chunk as it is written, and the byte that follows each of its
    // bytes that comes out twice: a line end as CR LF, a byte before an
    // insert as itself and the insert.
    unsigned char edited[text_chunk_size + 2 * n] = {};
    unsigned char second[text_chunk_size + n] = {};
    for (;;) {
        if (in.pos == in.len && !text_refill(in))
            return;
        const unsigned char* s = in.buf + in.pos;
        const unsigned char* s_end = in.buf + in.len;
        unsigned char* d = out.buf + out.len;
        const unsigned char* d_full = out.buf + text_buffer_size;
        bool cut = false;
        // Output may run past the 512 bytes into the slack; text_flush_full
        // then writes exactly 512, as if each character had been put alone.
        while (d < d_full) {
            TextBlock b[blocks];
            TextBlock special[blocks];
            TextBlock any_special = {};
            TextMask line_ends = 0;
            for (int j = 0; j < blocks; j++) {
                b[j] = text_load_block(s + j * n);
                special[j] = (b[j] == '\r') | (b[j] == 0x1A);
                any_special |= special[j];
                line_ends |= TextMask(text_block_mask(b[j] == '\n')) << (j * n);
            }
            // Most chunks have neither CR nor Ctrl-Z: find where only if one has.
            TextMask specials = 0;
            if (text_block_mask(any_special)) {
                for (int j = 0; j < blocks; j++)
                    specials |= TextMask(text_block_mask(special[j])) << (j * n);
            }
            int len = specials ? __builtin_ctzll(specials) : text_chunk_size;
            int whole = len;
            TextMask before = len ? edit(b, len) : 0;
            cut = len < whole;
            if (len < text_chunk_size)
                line_ends &= (TextMask(1) << len) - 1;
            TextMask twice = before >> 1 | line_ends;
            *d = insert;
            d += before & 1;
            // Each block goes where the bytes before it that come out twice
            // put it; then each of those bytes has its second byte put after
            // it, and the rest of its block moved one further.
            TextMask below = text_count_bits_below(twice);
            for (int j = 0; j < blocks; j++) {
                TextBlock lf = b[j] == '\n';
                TextBlock e = b[j] ^ (lf & static_cast<unsigned char>('\n' ^ '\r'));
                text_store_block(edited + j * n, e);
                text_store_block(second + j * n, insert ^ (lf & static_cast<unsigned char>(insert ^ '\n')));
                text_store_block(d + j * n + (j ? below >> (j * n - 8) & 0xFF : 0), e);
            }
            // Where there is none left, the top bit stands in: the byte and
            // the copy land past the end, where they do no harm.
            auto put_next_second = [&] {
                unsigned k = static_cast<unsigned>(__builtin_ctzll(twice | TextMask(1) << (text_chunk_size - 1)));
                d[k + 1] = second[k];
                d += twice != 0;
                text_store_block(d + k + 1, text_load_block(edited + k + 1));
                twice &= twice - 1;
            };
            // Most chunks have at least two of them: those two go without a
            // branch.
            put_next_second();
            put_next_second();
            while (twice)
                put_next_second();
            d += len;
            s += len;
            if (cut)
                break;
            if (specials) {
                if (s == s_end)
                    break;  // the CR that text_refill put past the data
                if (*s != '\r') {
                    cut = true;  // a Ctrl-Z: text_get ends the input
                    break;
                }
                s++;  // a CR is dropped
            }
        }
        in.pos = static_cast<int>(s - in.buf);
        out.len = static_cast<int>(d - out.buf);
        if (out.len >= text_buffer_size)
            text_flush_full(out);
        if (cut)
            return;
    }
}
