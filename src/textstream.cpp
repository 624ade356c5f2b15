#include "textstream.h"

#include "sys.h"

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

static bool is_special(unsigned char b, unsigned char stop)
{
    return b <= 0x1A ? (b == '\r' || b == '\n' || b == 0x1A || b == stop) : b == stop;
}

int text_copy_until(TextIn& in, TextOut& out, unsigned char stop)
{
    for (;;) {
        if (in.pos == in.len && !text_refill(in))
            return text_eof;
        // Move a run of ordinary bytes straight from one buffer to the other.
        const unsigned char* src = in.buf + in.pos;
        unsigned char* dst = out.buf + out.len;
        int room = out.limit - out.len;
        int n = in.len - in.pos;
        if (n > room)
            n = room;
        int i = 0;
        while (i < n && !is_special(src[i], stop)) {
            dst[i] = src[i];
            i++;
        }
        in.pos += i;
        out.len += i;
        if (out.len >= out.limit)
            text_flush(out);
        if (i == n)
            continue;
        unsigned char b = in.buf[in.pos++];
        if (b == stop)
            return stop;
        if (b == 0x1A) {
            in.ended = true;
            in.pos = in.len;
            return text_eof;
        }
        if (b == '\n')
            text_put(out, '\n');
        // a CR is dropped
    }
}
