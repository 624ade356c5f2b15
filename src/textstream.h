#pragma once

// DOS text streams over raw handles. On the way in every CR byte is
// dropped and the first Ctrl-Z ends the input for good; on the way out LF
// is written as CR LF. Both sides go through 512-byte buffers, except that
// output to a character device is written as each character is produced.
// Input is refilled by one read whenever its buffer runs empty; output
// leaves in writes of 512 bytes as its buffer fills, and the rest on
// text_flush. Failures are not reported: a failed read ends the input, and
// bytes that cannot be written are dropped.

constexpr int text_buffer_size = 512;
constexpr int text_eof = -1;
// Room past each buffer for block moves that reach beyond the data.
constexpr int text_slack = 48;

struct TextIn {
    int handle;
    int pos;     // the unread bytes are buf[pos, len)
    int len;
    bool ended;  // nothing more will be read
    unsigned char buf[text_buffer_size + text_slack];
};

struct TextOut {
    int handle;
    int len;    // bytes held in buf
    int limit;  // buf is written out when len reaches this: 512, or 1 unbuffered
    unsigned char buf[text_buffer_size + text_slack];
};

void text_open_in(TextIn& in, int handle);
void text_open_out(TextOut& out, int handle);

// Reads the next buffer from the handle. False once the input has ended.
bool text_refill(TextIn& in);

// Writes out whatever output is held, continuing after short writes.
void text_flush(TextOut& out);

// Copies characters from in to out until it reads stop, which it returns
// without writing, or until the input ends, when it returns text_eof.
// The same bytes come out as from text_get and text_put one by one.
// stop is neither CR nor Ctrl-Z, which never reach the reader.
int text_copy_until(TextIn& in, TextOut& out, unsigned char stop);

// Copies characters from in to out for as long as keep(c) holds, and
// returns the first character for which it does not, unwritten, or
// text_eof. Meant for short runs: it moves a byte at a time.
template <typename Keep>
int text_copy_while(TextIn& in, TextOut& out, Keep keep);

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
        if (c != '\r' && c != 0x1A)
            return c;
        if (c == 0x1A)
            return text_end(in);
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

template <typename Keep>
int text_copy_while(TextIn& in, TextOut& out, Keep keep)
{
    for (;;) {
        // Straight from buffer to buffer while no byte needs translating.
        const unsigned char* s = in.buf + in.pos;
        const unsigned char* s_end = in.buf + in.len;
        unsigned char* d = out.buf + out.len;
        long n = s_end - s < out.limit - out.len ? s_end - s : out.limit - out.len;
        long i = 0;
        // One branch a byte: past CR, LF and Ctrl-Z, and while keep holds.
        for (; i < n && ((s[i] > 0x1A) & keep(s[i])); i++)
            d[i] = s[i];
        in.pos += static_cast<int>(i);
        out.len += static_cast<int>(i);
        if (out.len >= out.limit)
            text_flush(out);
        int c = text_get(in);
        if (c == text_eof || !keep(c))
            return c;
        text_put(out, c);
    }
}
