// The fast path for GCC and Clang: text is moved 64 bytes at a time, with
// the vector unit where the compiler has one and a machine word at a time
// where it has not. Four blocks make a chunk, with a bit for each of its
// bytes in a mask; line ends, CR, Ctrl-Z and the numbers are found in a
// whole chunk at once, with no branch for each number, and DOS text's CR
// LF line ends go through the chunk as they are.

#include "../fast.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

#ifdef __SSE2__
constexpr int block_size = 16;
typedef unsigned long long Mask;
#else
constexpr int block_size = 8;
typedef unsigned Mask;
#endif
constexpr int chunk_blocks = 4;
constexpr int chunk_size = chunk_blocks * block_size;
static_assert(chunk_size <= 8 * sizeof(Mask), "a mask holds a chunk");
static_assert(block_size % 8 == 0, "a block's bits in a mask are whole bytes");
typedef unsigned char Block __attribute__((vector_size(block_size)));

// The output of a chunk can be twice its size, and stores reach two blocks
// past it; the input is loaded a whole chunk past the CR after the data.
static_assert(1 + 2 * chunk_size + 2 * block_size + 1 <= text_slack,
              "a chunk's output, and the stores that reach past it, fit in the slack");
static_assert(1 + chunk_size <= text_slack, "a chunk's loads fit in the slack");

Block load_block(const unsigned char* p)
{
    Block b;
    __builtin_memcpy(&b, p, block_size);
    return b;
}

void store_block(unsigned char* p, Block b)
{
    __builtin_memcpy(p, &b, block_size);
}

// Bit i set where byte i of v is true (0xFF).
unsigned block_mask(Block v)
{
#ifdef __SSE2__
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
    // A multiply gathers bit i of byte i into the top byte of the word.
    using Word = unsigned long long;
    constexpr Word low_bits = ~Word(0) / 255;
    Word diagonal = 0;
    for (int i = 0; i < block_size; i++)
        diagonal |= Word(1) << (9 * i);
    Word w;
    __builtin_memcpy(&w, &v, block_size);
    return static_cast<unsigned>((w & diagonal) * low_bits >> (8 * block_size - 8));
#endif
}

// 0xFF in byte i where bit i of m is set, 0 elsewhere.
Block bytes_of(unsigned m)
{
#ifdef __SSE2__
    // Byte 0 of m to the first 8 bytes, byte 1 to the last 8.
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(m));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);
    const Block bit = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
#else
    unsigned long long w = (m & 0xFF) * 0x0101010101010101ULL;
    Block v;
    __builtin_memcpy(&v, &w, block_size);
    const Block bit = {1, 2, 4, 8, 16, 32, 64, 128};
#endif
    return (reinterpret_cast<Block>(v) & bit) == bit;
}

// The same block, but not known to the compiler to be: a compare with it
// is not taken for one it has made before, nor the other one kept for it.
Block opaque(Block b)
{
#ifdef __SSE2__
    __asm__("" : "+x"(b));
#else
    __asm__("" : "+m"(b));
#endif
    return b;
}

// For each byte of the mask m, the number of bits set in it and in all the
// bytes below it.
Mask count_bits_below(Mask m)
{
    constexpr Mask ones = ~Mask(0) / 255;  // 0x01 in every byte
    m -= m >> 1 & ones * 0x55;
    m = (m & ones * 0x33) + (m >> 2 & ones * 0x33);
    m = (m + (m >> 4)) & ones * 0x0F;
    return m * ones;
}

// The index of the lowest bit set in m, which is not 0. On x86-64, bsf
// itself: for tzcnt the compiler clears the register first, and widens
// the int that the builtin returns.
Mask lowest_bit(Mask m)
{
#ifdef __x86_64__
    Mask k;
    __asm__("bsf %1, %0" : "=r"(k) : "rm"(m) : "cc");
    return k;
#else
    return static_cast<Mask>(__builtin_ctzll(m));
#endif
}

// The first len bits of a chunk's mask, for len from 1 to a whole chunk.
Mask first_bits(int len)
{
    return ~Mask(0) >> (chunk_size - len);
}

unsigned hex_digits(Block b)
{
    // Moved so that each range ends at 127, one signed compare tests it.
    typedef signed char Signed __attribute__((vector_size(block_size)));
    Signed decimal = reinterpret_cast<Signed>(b + static_cast<unsigned char>(127 - '9')) > 127 - 10;
    Signed letter = reinterpret_cast<Signed>((b | 0x20) + static_cast<unsigned char>(127 - 'f')) > 127 - 6;
    return block_mask(reinterpret_cast<Block>(decimal | letter));
}

// The rewrite of the first len bytes of a chunk. Turns each '#' into '0'
// and returns the bytes before which an 'H' goes. in_number says whether
// the byte before the chunk is part of a number, on the way in and on the
// way out. A '#' right after a number is the byte that ends it, to be
// copied as it is, and what follows it is text: enders has a bit for each
// of these, which the caller turns back into '#'.
Mask edit_numbers(Block* b, int len, bool& in_number, Mask& enders)
{
    Mask text = first_bits(len);
    Mask hashes = 0;
    for (int j = 0; j < chunk_blocks; j++)
        hashes |= Mask(block_mask(b[j] == '#')) << (j * block_size);
    hashes &= text;
    if (!hashes && !in_number)
        return 0;  // plain text: no need to look for digits
    Mask digits = 0;
    for (int j = 0; j < chunk_blocks; j++) {
        digits |= Mask(hex_digits(b[j])) << (j * block_size);
        b[j] += (b[j] == '#') & static_cast<unsigned char>('0' - '#');
    }
    digits &= text;
    Mask carry = in_number;
    Mask starts = hashes;  // each '#' starts a number, until it is found to end one
    for (;;) {
        // Adding a bit at the start of a run of digits carries it through
        // the run to the byte after it: where the number ends.
        Mask after_start = starts << 1 | carry;
        Mask run = (after_start & digits) + digits;
        Mask number = starts | (digits & ~run);
        // A '#' right after a number ends it. Only the first of them is
        // sure to: what follows it is text, which can change what a later
        // '#' does ("##1#" has one number, not two).
        Mask ending = starts & (number << 1 | carry);
        if (!ending) {
            in_number = number >> (len - 1) & 1;
            enders = hashes & ~starts;
            return (run | after_start) & ~digits & text;
        }
        starts &= ~(ending & (~ending + 1));
    }
}

// Where a chunk that holds a CR or a Ctrl-Z stops: at its first Ctrl-Z or
// at its first CR that is not right before one of its LFs (the CR that
// text_refill put past the data has a NUL put after it). Dropping a CR and
// writing the LF after it as CR LF gives the same bytes as copying both as
// they are, and a number ends at the CR as it would at the LF: so a CR
// before an LF goes through as text, and that LF is taken from line_ends,
// which has the chunk's LFs on the way in and those to write as CR LF on
// the way out. Most text never needs this: its compares are made afresh,
// so that the loop does not keep its own for it.
Mask find_stops(const Block* b, Mask& line_ends, bool ctrl_z)
{
    Mask crs = 0, ctrl_zs = 0;
    for (int j = 0; j < chunk_blocks; j++)
        crs |= Mask(block_mask(opaque(b[j]) == '\r')) << (j * block_size);
    if (ctrl_z) {
        for (int j = 0; j < chunk_blocks; j++)
            ctrl_zs |= Mask(block_mask(opaque(b[j]) == 0x1A)) << (j * block_size);
    }
    Mask stops = (crs & ~(line_ends >> 1)) | ctrl_zs;  // a CR with no LF after it
    line_ends &= ~(crs << 1);                          // an LF with a CR before it
    return stops;
}

// What a byte that comes out twice comes out as: an LF as CR LF, and the
// last byte of a number, which is never one, as itself and an 'H'.
struct TwiceBytes {
    unsigned char bytes[256][2];
    constexpr TwiceBytes() : bytes()
    {
        for (int c = 0; c < 256; c++) {
            bytes[c][0] = static_cast<unsigned char>(c);
            bytes[c][1] = 'H';
        }
        bytes['\n'][0] = '\r';
        bytes['\n'][1] = '\n';
    }
    const unsigned char* operator[](unsigned char c) const { return bytes[c]; }
};
constexpr TwiceBytes twice_bytes;

}  // namespace

void fast_copy(TextIn& in, TextOut& out, bool& in_number)
{
    constexpr int n = block_size;
    constexpr int blocks = chunk_blocks;
    constexpr unsigned char insert = 'H';
    if (out.limit < text_buffer_size)
        return;
    // The chunk's bytes, numbers rewritten, for the stores that move the
    // rest of a block on past a byte that comes out twice.
    unsigned char plain[chunk_size + 2 * n] = {};
    // A copy that the stores of bytes to the output cannot be taken to change.
    bool number = in_number;
    for (;;) {
        if (in.pos == in.len && !text_refill(in)) {
            in_number = number;
            return;
        }
        const unsigned char* s = in.buf + in.pos;
        const unsigned char* s_end = in.buf + in.len;
        // After the CR that text_refill put past the data, a NUL, so that
        // the CR is never taken for part of a CR LF.
        in.buf[in.len + 1] = 0;
        unsigned char* d = out.buf + out.len;
        const unsigned char* d_full = out.buf + text_buffer_size;
        bool cut = false;
        // Output may run past the 512 bytes into the slack; text_flush_full
        // then writes exactly 512, as if each character had been put alone.
        while (d < d_full) {
            Block b[blocks];
            Block any_cr = {}, any_ctrl_z = {};
            Mask line_ends = 0;
            for (int j = 0; j < blocks; j++) {
                b[j] = load_block(s + j * n);
                any_cr |= b[j] == '\r';
                any_ctrl_z |= b[j] == 0x1A;
                line_ends |= Mask(block_mask(b[j] == '\n')) << (j * n);
            }
            // Most chunks have neither CR nor Ctrl-Z: find where only if one has.
            Mask specials = 0;
            if (block_mask(any_cr | any_ctrl_z))
                specials = find_stops(b, line_ends, block_mask(any_ctrl_z));
            int len = specials ? __builtin_ctzll(specials) : chunk_size;
            Mask enders = 0;
            Mask before = len ? edit_numbers(b, len, number, enders) : 0;
            if (enders) {  // back to '#'
                for (int j = 0; j < blocks; j++)
                    b[j] ^= bytes_of(static_cast<unsigned>(enders >> (j * n))) & static_cast<unsigned char>('0' ^ '#');
            }
            if (len < chunk_size)
                line_ends &= (Mask(1) << len) - 1;
            Mask twice = before >> 1 | line_ends;
            *d = insert;
            d += before & 1;
            // Each block goes where the bytes before it that come out twice
            // put it; then each of those bytes is written as its two, and
            // the rest of its block moved one further.
            Mask below = count_bits_below(twice);
            for (int j = 0; j < blocks; j++) {
                store_block(plain + j * n, b[j]);
                store_block(d + j * n + (j ? below >> (j * n - 8) & 0xFF : 0), b[j]);
            }
            for (; twice; twice &= twice - 1) {
                Mask k = lowest_bit(twice);
                __builtin_memcpy(d + k, twice_bytes[plain[k]], 2);
                d++;
                store_block(d + k + 1, load_block(plain + k + 1));
            }
            d += len;
            s += len;
            if (specials) {
                if (s == s_end)
                    break;  // the CR that text_refill put past the data
                if (*s != '\r') {
                    cut = true;  // a Ctrl-Z: the character loop ends the input
                    break;
                }
                // A CR is dropped, but for one at the end of a chunk with an
                // LF after it: the next chunk starts with the two. (After
                // the data's last byte is the CR that text_refill put there.)
                if (s[1] != '\n')
                    s++;
            }
        }
        in.pos = static_cast<int>(s - in.buf);
        out.len = static_cast<int>(d - out.buf);
        if (out.len >= text_buffer_size)
            text_flush_full(out);
        if (cut) {
            in_number = number;
            return;
        }
    }
}
