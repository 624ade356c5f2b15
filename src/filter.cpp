#include "filter.h"

static bool is_hex_digit(int c)
{
    // One test, not two: whether a digit is decimal or a letter is random.
    return (static_cast<unsigned>(c - '0') < 10) | (static_cast<unsigned>((c | 0x20) - 'a') < 6);
}

int hexsuf_filter(TextIn& in, TextOut& out)
{
    for (;;) {
        int c = text_copy_until(in, out, '#');
        if (c == text_eof)
            return text_eof;
        text_put(out, '0');
        c = text_copy_while(in, out, is_hex_digit);
        text_put(out, 'H');
        if (c == text_eof)
            return text_eof;
        // Whatever ended the number is copied as it is, even a '#'.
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
