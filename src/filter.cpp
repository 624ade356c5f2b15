#include "filter.h"

#include "fast/fast.h"
#include "sys.h"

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

// Says on standard error, in one line, that a stream lost bytes and why.
static void say_lost(const char* what, int code)
{
    const char* parts[] = {"hexsuf: cannot ", what, ": ", sys_reason(code), sys_line_end};
    char line[256];
    int n = 0;
    for (const char* part : parts)
        for (; *part && n < static_cast<int>(sizeof line); part++)
            line[n++] = *part;
    sys_write(2, reinterpret_cast<const unsigned char*>(line), n);
}

// Static, so that the loader provides them or does not start the program.
static TextIn std_in;
static TextOut std_out;

int hexsuf_run()
{
    text_open_in(std_in, 0);
    text_open_out(std_out, 1);
    hexsuf_filter(std_in, std_out);
    text_flush(std_out);
    text_close(std_out);
    if (std_in.error)
        say_lost("read standard input", std_in.error);
    if (std_out.error)
        say_lost("write standard output", std_out.error);
    return std_in.error || std_out.error ? status_lost : status_good;
}
