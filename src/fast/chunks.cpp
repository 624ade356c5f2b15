// The fast path for GCC and Clang: text is moved a chunk at a time, 64
// bytes with the vector unit where the compiler has one and 32, a machine
// word at a time, where it has not. Four blocks make a chunk, with a bit
// for each of its bytes in a mask; line ends, CR, Ctrl-Z and the numbers
// are found in a whole chunk at once, with no branch for each number, and
// DOS text's CR LF line ends go through the chunk as they are.

#include "fast.h"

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

// A chunk is loaded whole, up to a chunk past the data; its output, with
// an 'H' before it, can be twice its size, and stores reach two blocks past
// that, from an output buffer that is not yet full.
static_assert(text_slack_holds(chunk_size, 1 + 2 * chunk_size + 2 * block_size), "a chunk fits in the slack");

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
// For speed only: without it, GCC 12 keeps the loop's CR and Ctrl-Z
// compares live for find_stops, and every chunk pays for them: 0.26 more
// instructions a byte on assembly text, 0.29 on prose.
Block opaque(Block b)
{
#ifdef __SSE2__
    __asm__("" : "+x"(b));
#else
    __asm__("" : "+m"(b));
#endif
    return b;
}

// A chunk's mask from a test of each of its blocks, which gives a bit for
// each byte of the block.
template <class Test>
Mask chunk_mask(const Block* b, Test test)
{
    Mask m = 0;
    for (int j = 0; j < chunk_blocks; j++)
        m |= Mask(test(b[j])) << (j * block_size);
    return m;
}

// The bytes right after those of m, with the byte before the chunk's first
// one in carry.
Mask follows(Mask m, Mask carry)
{
    return m << 1 | carry;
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
// itself, for speed only: for the builtin GCC 12 clears the register
// first and widens the int it returns, for every byte that comes out
// twice: 0.41 more instructions a byte on data tables, 0.15 on assembly.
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

// What the numbers in the first len bytes of a chunk make of it.
struct Numbers {
    Mask before;  // the bytes before which an 'H' goes
    Mask hashes;  // the '#'s: each is written as '0'...
    Mask enders;  // ...but one that ends a number, which is copied as '#'
};

// Finds the numbers of the first len bytes of the chunk b. in_number says
// whether the byte before the chunk is part of a number, on the way in and
// on the way out. A '#' right after a number is the byte that ends it,
// and what follows it is text.
Numbers find_numbers(const Block* b, int len, bool& in_number)
{
    Mask text = first_bits(len);
    Mask hashes = chunk_mask(b, [](Block v) { return block_mask(v == '#'); }) & text;
    if (!hashes && !in_number)
        return Numbers{};  // plain text: no need to look for digits
    Mask digits = chunk_mask(b, [](Block v) { return hex_digits(v); }) & text;
    Mask carry = in_number;
    Mask starts = hashes;  // each '#' starts a number, until it is found to end one
    for (;;) {
        // Adding a bit at the start of a run of digits carries it through
        // the run to the byte after it: where the number ends.
        Mask after_start = follows(starts, carry);
        Mask run = (after_start & digits) + digits;
        Mask number = starts | (digits & ~run);
        // A '#' right after a number ends it. Only the first of them is
        // sure to: what follows it is text, which can change what a later
        // '#' does ("##1#" has one number, not two).
        Mask ending = starts & follows(number, carry);
        if (!ending) {
            in_number = number >> (len - 1) & 1;
            return Numbers{(run | after_start) & ~digits & text, hashes, hashes & ~starts};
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
    Mask crs = chunk_mask(b, [](Block v) { return block_mask(opaque(v) == '\r'); });
    Mask ctrl_zs = ctrl_z ? chunk_mask(b, [](Block v) { return block_mask(opaque(v) == text_ctrl_z); }) : 0;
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
        const int lf = '\n';
        bytes[lf][0] = '\r';
        bytes[lf][1] = '\n';
    }
    const unsigned char* operator[](unsigned char c) const { return bytes[c]; }
};
constexpr TwiceBytes twice_bytes;

// A chunk of input: its blocks, how many of its bytes to take, and where
// it stops.
struct Chunk {
    Block b[chunk_blocks];
    int len;          // up to its first stop, a bare CR or a Ctrl-Z, or the whole chunk
    Mask line_ends;   // the LFs among its first len bytes to write as CR LF
};

// Loads the chunk at s and finds its line ends and where it stops. Most
// chunks have neither CR nor Ctrl-Z: only a chunk that has one is looked at
// for where.
Chunk classify(const unsigned char* s)
{
    Chunk c;
    Block any_cr = {}, any_ctrl_z = {};
    c.line_ends = 0;
    // The LFs in the loop that loads the blocks, not by chunk_mask: apart,
    // they cost up to 0.05 more instructions a byte (bench/instructions).
    for (int j = 0; j < chunk_blocks; j++) {
        c.b[j] = load_block(s + j * block_size);
        any_cr |= c.b[j] == '\r';
        any_ctrl_z |= c.b[j] == text_ctrl_z;
        c.line_ends |= Mask(block_mask(c.b[j] == '\n')) << (j * block_size);
    }
    Mask stops = 0;
    if (block_mask(any_cr | any_ctrl_z))
        stops = find_stops(c.b, c.line_ends, block_mask(any_ctrl_z));
    c.len = stops ? static_cast<int>(lowest_bit(stops)) : chunk_size;
    if (stops)
        c.line_ends &= (Mask(1) << c.len) - 1;
    return c;
}

// Writes the first len bytes of the chunk to d, the numbers rewritten, and
// returns where its output ends. Stores reach up to two blocks past it.
//
// The order of the stores is the contract: each block is stored where the
// bytes before it that come out twice put it; then each of those bytes, in
// ascending order, is stored as its two, and the rest of its block again,
// one further on, from plain (chunk_size + 2 * block_size bytes, which
// takes the chunk as written). A store may overwrite what the ones before
// it put past their own bytes, never what they put before: taken in any
// other order, the bytes would come out wrong.
unsigned char* write_chunk(Chunk& c, const Numbers& n, unsigned char* d, unsigned char* plain)
{
    constexpr int size = block_size;
    if (n.hashes) {
        for (int j = 0; j < chunk_blocks; j++)
            c.b[j] += (c.b[j] == '#') & static_cast<unsigned char>('0' - '#');
        if (n.enders) {  // back to '#'
            for (int j = 0; j < chunk_blocks; j++)
                c.b[j] ^= bytes_of(static_cast<unsigned>(n.enders >> (j * size))) &
                          static_cast<unsigned char>('0' ^ '#');
        }
    }
    Mask twice = n.before >> 1 | c.line_ends;
    Mask below = count_bits_below(twice);
    *d = 'H';
    d += n.before & 1;
    for (int j = 0; j < chunk_blocks; j++) {
        store_block(plain + j * size, c.b[j]);
        store_block(d + j * size + (j ? below >> (j * size - 8) & 0xFF : 0), c.b[j]);
    }
    for (; twice; twice &= twice - 1) {
        Mask k = lowest_bit(twice);
        __builtin_memcpy(d + k, twice_bytes[plain[k]], 2);
        d++;
        store_block(d + k + 1, load_block(plain + k + 1));
    }
    return d + c.len;
}

// What comes after a chunk's stop at s, which is past the chunk's bytes.
enum class After { more, end_of_data, ctrl_z };

// Steps over a bare CR, which is dropped; stays at a CR at the end of a
// chunk with an LF after it, so that the next chunk starts with the two.
After past_stop(const unsigned char*& s, const unsigned char* data_end)
{
    if (s == data_end)
        return After::end_of_data;  // the CR that text_refill put past the data
    if (*s != '\r')
        return After::ctrl_z;
    if (s[1] != '\n')
        s++;
    return After::more;
}

}  // namespace

// Moves the text a chunk at a time, each classified, its numbers found and
// then written, and refills the input as it runs out, until the input ends
// or a Ctrl-Z is reached, where the character loop ends it. Output may run
// past the 512 bytes into the slack; text_advance then writes exactly 512,
// as if each character had been put alone.
void fast_copy(TextIn& in, TextOut& out, bool& in_number)
{
    if (out.limit < text_buffer_size)
        return;
    bool number = in_number;  // a copy that the stores to the output cannot be taken to change
    unsigned char plain[chunk_size + 2 * block_size] = {};
    After after = After::more;
    while (after != After::ctrl_z && (in.pos < in.len || text_refill(in))) {
        const unsigned char* s = in.buf + in.pos;
        unsigned char* d = out.buf + out.len;
        after = After::more;
        while (d < out.buf + text_buffer_size) {
            Chunk c = classify(s);
            Numbers n = c.len ? find_numbers(c.b, c.len, number) : Numbers{};
            d = write_chunk(c, n, d, plain);
            s += c.len;
            if (c.len < chunk_size && (after = past_stop(s, in.buf + in.len)) != After::more)
                break;
        }
        text_advance(in, out, s, d);
    }
    in_number = number;
}
