#include "textstream.h"

#include <cstring>

#include "sys.h"

void text_open_in(TextIn& in, int handle)
{
    in.handle = handle;
    in.pos = 0;
    in.len = 0;
    in.ended = false;
    in.error = 0;
}

void text_open_out(TextOut& out, int handle)
{
    out.handle = handle;
    out.len = 0;
    out.error = 0;
    out.stopped = false;
    out.wrote = false;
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
        in.error = -n;
        return false;
    }
    in.len = n;
    in.buf[n] = '\r';
    in.buf[n + 1] = 0;
    return true;
}

// Bytes that cannot be written are dropped; the first failure is kept,
// but not a reader's going away. After either nothing more is written, so
// that what did arrive is an exact prefix of the output, a device that
// failed is not asked again, and a reader that has gone is not offered
// each block of the rest of the input.
static void write_all(TextOut& out, const unsigned char* p, int n)
{
    while (n > 0 && !out.stopped) {
        int done = sys_write(out.handle, p, n);
        if (done < 0) {
            out.stopped = true;
            if (done != sys_reader_gone)
                out.error = -done;
            return;
        }
        out.wrote = true;
        p += done;
        n -= done;
    }
}

void text_flush(TextOut& out)
{
    write_all(out, out.buf, out.len);
    out.len = 0;
}

void text_close(TextOut& out)
{
    if (!out.wrote)
        return;
    int code = sys_close(out.handle);
    if (code < 0 && !out.error)
        out.error = -code;
}

void text_flush_full(TextOut& out)
{
    int held = out.len;
    int done = 0;
    while (held - done >= text_buffer_size) {
        write_all(out, out.buf + done, text_buffer_size);
        done += text_buffer_size;
    }
    // The rest is shorter than the 512 bytes before it: the two never overlap.
    std::memcpy(out.buf, out.buf + done, static_cast<size_t>(held - done));
    out.len = held - done;
}
