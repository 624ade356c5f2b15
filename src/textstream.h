#pragma once

// DOS text streams over raw handles. On the way in every CR byte is
// dropped and the first Ctrl-Z ends the input for good; on the way out LF
// is written as CR LF. Both sides go through 512-byte buffers, except that
// output to a character device is written as each character is produced.
// Input is refilled by one read whenever its buffer runs empty; output
// leaves in writes of 512 bytes as its buffer fills, and the rest on
// text_flush. A failed read ends the input, and bytes that cannot be
// written are dropped; each stream keeps the first failure's error code,
// for the caller to report.

enum { text_buffer_size = 512, text_eof = -1 };

// Room past each buffer for the fast paths, which move text in blocks that
// may reach past the data, and may fill the output past 512 bytes, by up
// to another 512 and the slack, before text_flush_full writes it out.
enum { text_slack = 192 };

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
    unsigned char buf[2 * text_buffer_size + text_slack];
};

void text_open_in(TextIn& in, int handle);
void text_open_out(TextOut& out, int handle);

// Reads the next buffer from the handle. False once the input has ended.
// A CR is put past the data, so that a scan for special bytes stops there.
bool text_refill(TextIn& in);

// Writes out whatever output is held, continuing after short writes.
void text_flush(TextOut& out);

// Writes out the bytes held 512 at a time, as if each had been put alone,
// and keeps the rest.
void text_flush_full(TextOut& out);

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
        if (c == 0x1A)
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
