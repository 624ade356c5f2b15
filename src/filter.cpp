#include "filter.h"

static bool is_hex_digit(int c)
{
    // One test, not two: whether a digit is decimal or a letter is random.
    return (static_cast<unsigned>(c - '0') < 10) | (static_cast<unsigned>((c | 0x20) - 'a') < 6);
}

static unsigned hex_digits(TextBlock b)
{
    // Moved so that each range starts at -128, one signed compare tests it.
    typedef signed char Signed __attribute__((vector_size(text_block_size)));
    Signed decimal = reinterpret_cast<Signed>(b + static_cast<unsigned char>(128 - '0')) < -128 + 10;
    Signed letter = reinterpret_cast<Signed>((b | 0x20) + static_cast<unsigned char>(128 - 'a')) < -128 + 6;
    return text_block_mask(reinterpret_cast<TextBlock>(decimal | letter));
}

// The first len bits of a chunk's mask, for len from 1 to a whole chunk.
static TextMask first_bits(int len)
{
    return ~TextMask(0) >> (text_chunk_size - len);
}

// The rewrite of the first len bytes of a chunk. Turns each '#' that
// starts a number into '0' and returns the bytes before which an 'H' goes.
// in_number says whether the byte before the chunk is part of a number, on
// the way in and on the way out. A '#' right after a number is the byte
// that ends it, copied as it is; the chunk stops short of it for the caller.
static TextMask edit_numbers(TextBlock* b, int& len, bool& in_number)
{
    TextMask text = first_bits(len);
    TextMask hashes = 0;
    for (int j = 0; j < text_chunk_blocks; j++)
        hashes |= TextMask(text_block_mask(b[j] == '#')) << (j * text_block_size);
    hashes &= text;
    if (!hashes && !in_number)
        return 0;  // plain text: no need to look for digits
    TextMask digits = 0;
    for (int j = 0; j < text_chunk_blocks; j++) {
        digits |= TextMask(hex_digits(b[j])) << (j * text_block_size);
        b[j] += (b[j] == '#') & static_cast<unsigned char>('0' - '#');
    }
    digits &= text;
    TextMask carry = in_number;
    // Adding a bit at the start of a run of digits carries it through the
    // run to the byte after it: where the number ends.
    TextMask after_hash = hashes << 1 | carry;
    TextMask run = (after_hash & digits) + digits;
    TextMask number = hashes | (digits & ~run);
    TextMask ends = (run | after_hash) & ~digits & text;
    TextMask ending_hashes = hashes & (number << 1 | carry);
    if (ending_hashes) {
        len = __builtin_ctzll(ending_hashes);
        if (len == 0)
            return 0;
        ends &= first_bits(len);
    }
    in_number = number >> (len - 1) & 1;
    return ends;
}

int hexsuf_filter(TextIn& in, TextOut& out)
{
    bool in_number = false;
    auto edit = [&in_number](TextBlock* b, int& len) { return edit_numbers(b, len, in_number); };
    for (;;) {
        text_copy_blocks(in, out, 'H', edit);
        // A character at a time, where the blocks leave off.
        int c = text_get(in);
        if (in_number && !is_hex_digit(c)) {
            text_put(out, 'H');
            in_number = false;  // whatever ended the number is copied as it is, even a '#'
        } else if (c == '#') {
            in_number = true;
            c = '0';
        }
        if (c == text_eof)
            return text_eof;
        text_put(out, c);
    }
}

// Static, so that the loader provides them or does not start the program.
static TextIn std_in;
static TextOut std_out;

int hexsuf_run()
{
    text_open_in(std_in, 0);
    text_open_out(std_out, 1);
    int status = hexsuf_filter(std_in, std_out);
    text_flush(std_out);
    return status;
}
