// The fast path for GCC and Clang: text is moved 64 bytes at a time, with
// the vector unit where the compiler has one and a machine word at a time
// where it has not. Four blocks make a chunk, with a bit for each of its
// bytes in a mask; line ends, CR, Ctrl-Z and the numbers are found in a
// whole chunk at once, with no branch for each number.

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

// The first len bits of a chunk's mask, for len from 1 to a whole chunk.
Mask first_bits(int len)
{
    return ~Mask(0) >> (chunk_size - len);
}

unsigned hex_digits(Block b)
{
    // Moved so that each range starts at -128, one signed compare tests it.
    typedef signed char Signed __attribute__((vector_size(block_size)));
    Signed decimal = reinterpret_cast<Signed>(b + static_cast<unsigned char>(128 - '0')) < -128 + 10;
    Signed letter = reinterpret_cast<Signed>((b | 0x20) + static_cast<unsigned char>(128 - 'a')) < -128 + 6;
    return block_mask(reinterpret_cast<Block>(decimal | letter));
}

// The rewrite of the first len bytes of a chunk. Turns each '#' that
// starts a number into '0' and returns the bytes before which an 'H' goes.
// in_number says whether the byte before the chunk is part of a number, on
// the way in and on the way out. A '#' right after a number is the byte
// that ends it, copied as it is; the chunk stops short of it for the caller.
Mask edit_numbers(Block* b, int& len, bool& in_number)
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
    // Adding a bit at the start of a run of digits carries it through the
    // run to the byte after it: where the number ends.
    Mask after_hash = hashes << 1 | carry;
    Mask run = (after_hash & digits) + digits;
    Mask number = hashes | (digits & ~run);
    Mask ends = (run | after_hash) & ~digits & text;
    Mask ending_hashes = hashes & (number << 1 | carry);
    if (ending_hashes) {
        len = __builtin_ctzll(ending_hashes);
        if (len == 0)
            return 0;
        ends &= first_bits(len);
    }
    in_number = number >> (len - 1) & 1;
    return ends;
}

}  // namespace

void fast_copy(TextIn& in, TextOut& out, bool& in_number)
{
    constexpr int n = block_size;
    constexpr int blocks = chunk_blocks;
    constexpr unsigned char insert = 'H';
    if (out.limit < text_buffer_size)
        return;
    // The chunk as it is written, and the byte that follows each of its
    // bytes that comes out twice: a line end as CR LF, a byte before an
    // insert as itself and the insert.
    unsigned char edited[chunk_size + 2 * n] = {};
    unsigned char second[chunk_size + n] = {};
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
            Block b[blocks];
            Block special[blocks];
            Block any_special = {};
            Mask line_ends = 0;
            for (int j = 0; j < blocks; j++) {
                b[j] = load_block(s + j * n);
                special[j] = (b[j] == '\r') | (b[j] == 0x1A);
                any_special |= special[j];
                line_ends |= Mask(block_mask(b[j] == '\n')) << (j * n);
            }
            // Most chunks have neither CR nor Ctrl-Z: find where only if one has.
            Mask specials = 0;
            if (block_mask(any_special)) {
                for (int j = 0; j < blocks; j++)
                    specials |= Mask(block_mask(special[j])) << (j * n);
            }
            int len = specials ? __builtin_ctzll(specials) : chunk_size;
            int whole = len;
            Mask before = len ? edit_numbers(b, len, in_number) : 0;
            cut = len < whole;
            if (len < chunk_size)
                line_ends &= (Mask(1) << len) - 1;
            Mask twice = before >> 1 | line_ends;
            *d = insert;
            d += before & 1;
            // Each block goes where the bytes before it that come out twice
            // put it; then each of those bytes has its second byte put after
            // it, and the rest of its block moved one further.
            Mask below = count_bits_below(twice);
            for (int j = 0; j < blocks; j++) {
                Block lf = b[j] == '\n';
                Block e = b[j] ^ (lf & static_cast<unsigned char>('\n' ^ '\r'));
                store_block(edited + j * n, e);
                store_block(second + j * n, insert ^ (lf & static_cast<unsigned char>(insert ^ '\n')));
                store_block(d + j * n + (j ? below >> (j * n - 8) & 0xFF : 0), e);
            }
            // Where there is none left, the top bit stands in: the byte and
            // the copy land past the end, where they do no harm.
            auto put_next_second = [&] {
                unsigned k = static_cast<unsigned>(__builtin_ctzll(twice | Mask(1) << (chunk_size - 1)));
                d[k + 1] = second[k];
                d += twice != 0;
                store_block(d + k + 1, load_block(edited + k + 1));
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
                    cut = true;  // a Ctrl-Z: the character loop ends the input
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
