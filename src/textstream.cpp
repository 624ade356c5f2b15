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

void text_flush_full(TextOut& out)
{
    int past = out.len - text_buffer_size;
    out.len = text_buffer_size;
    text_flush(out);
    __builtin_memcpy(out.buf, out.buf + text_buffer_size, static_cast<unsigned>(past));
    out.len = past;
}

