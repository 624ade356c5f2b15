#include "filter.h"

#include "fast.h"

static bool is_hex_digit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexsuf_filter(TextIn& in, TextOut& out)
{
    bool in_number = false;
    for (;;) {
        fast_copy(in, out, in_number);
        // A character at a time, where the fast path leaves off.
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
