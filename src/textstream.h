#pragma once

// DOS text streams over raw handles. On the way in every CR byte is dropped
// and the first Ctrl-Z ends the input for good; on the way out LF is
// written as CR LF. Both sides go through 512-byte buffers, except that
// output to a character device other than NUL is written as each character
// is produced. Input is refilled by one read whenever its buffer runs
// empty; output leaves in writes of 512 bytes as its buffer fills, and the
// rest on text_flush. A failed read ends the input; after a failed write,
// or once the reader has gone, nothing more is written, and the bytes are
// dropped. Each stream keeps the first failure's error code, for the caller
// to report; a reader's going away is no failure.

enum { text_buffer_size = 512, text_eof = -1 };

// The byte that ends a DOS text: nothing after it is read.
constexpr unsigned char text_ctrl_z = 0x1A;

// What a reader of TextIn's buffer may rely on: text_refill puts a CR at
// buf[len], so that a scan for the bytes that stop plain text stops at
// the end of the data, and a NUL at buf[len + 1], so that this CR is never
// taken for the first half of a CR LF. Past the data there is room for
// loads of up to text_slack bytes, whose values mean nothing beyond those
// two. Output may run past 512 bytes by up to another 512 and text_slack,
// before text_advance writes it out.
enum { text_slack = 192 };

// Whether a fast path that loads up to `loads` bytes past the data, and
// stores up to `stores` bytes past an output that is not yet full, fits in
// the slack.
constexpr bool text_slack_holds(int loads, int stores)
{
    return 2 + loads <= text_slack && stores <= text_slack;
}

struct TextIn {
    int handle;
    int pos;     // the unread bytes are buf[pos, len)
    int len;
    bool ended;  // nothing more will be read
    int error;   // the system's error code for a failed read, or 0
    unsigned char buf[text_buffer_size + text_slack];
};

struct TextOut {
    int handle;
    int len;    // bytes held in buf
    int limit;  // buf is written out when len reaches this: 512, or 1 unbuffered
    int error;  // the system's error code for the first failed write, or 0
    bool stopped;  // a write failed or found the reader gone: nothing more is written
    bool wrote; // some bytes have been written
    unsigned char buf[2 * text_buffer_size + text_slack];
};

void text_open_in(TextIn& in, int handle);
void text_open_out(TextOut& out, int handle);

// Reads the next buffer from the handle, with the CR and the NUL past its
// data. False once the input has ended.
bool text_refill(TextIn& in);

// Writes out whatever output is held, continuing after short writes.
void text_flush(TextOut& out);

// Once bytes have been written, closes the handle and keeps its failure as
// a failed write: the system may have held some of them until then. A
// handle that got nothing is left as it is, open or not.
void text_close(TextOut& out);

// Writes out the bytes held 512 at a time, as if each had been put alone,
// and keeps the rest.
void text_flush_full(TextOut& out);

// A fast path has taken the input up to s and put the output up to d:
// the streams are brought up to that, and the output written out 512
// bytes at a time once it holds that many.
inline void text_advance(TextIn& in, TextOut& out, const unsigned char* s, const unsigned char* d)
{
    in.pos = static_cast<int>(s - in.buf);
    out.len = static_cast<int>(d - out.buf);
    if (out.len >= text_buffer_size)
        text_flush_full(out);
}

// A Ctrl-Z has been read: nothing after it is delivered or read.
inline int text_end(TextIn& in)
{
    in.ended = true;
    in.pos = in.len;
    return text_eof;
}

// The next character, 0-255, or text_eof once the input has ended.
inline int text_get(TextIn& in)
{
    while (in.pos < in.len || text_refill(in)) {
        unsigned char c = in.buf[in.pos++];
        if (c == text_ctrl_z)
            return text_end(in);
        if (c != '\r')
            return c;
    }
    return text_eof;
}

inline void text_put_byte(TextOut& out, unsigned char b)
{
    out.buf[out.len++] = b;
    if (out.len >= out.limit)
        text_flush(out);
}

// Writes the character c, 0-255.
inline void text_put(TextOut& out, int c)
{
    if (c == '\n')
        text_put_byte(out, '\r');
    text_put_byte(out, static_cast<unsigned char>(c));
}
