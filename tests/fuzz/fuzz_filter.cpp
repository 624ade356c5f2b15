// libFuzzer target: the filter and its text streams, in process, on any
// input, read in pieces and written with short writes that the fuzzer also
// chooses. The output must equal the model's, and the streams must keep
// their pattern of reads and writes.
//
// Input: byte 0 picks the output kind (bit 0: a character device) and,
// with byte 1, seeds the sizes of the reads and writes; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../model.h"
#include "difference.h"
#include "filter.h"
#include "sys.h"

namespace {

struct Feed {
    const unsigned char* data;
    size_t size, pos;
    unsigned random;
    bool char_device;
    bool input_ended;  // a read returned 0, or the text up to a Ctrl-Z was delivered
    bool reads_after_end;
    bool bad_write_size;
    size_t pending;  // bytes still to go of a write that came short
    std::string out;
} feed;

unsigned next_random(unsigned n)
{
    feed.random = feed.random * 1103515245u + 12345u;
    return (feed.random >> 16) % n;
}

void fail(const char* what)
{
    __builtin_printf("fuzz_filter: %s\n", what);
    std::abort();
}

}  // namespace

int sys_read(int handle, unsigned char* buf, int size)
{
    if (handle != 0 || size != text_buffer_size)
        fail("a read that is not of 512 bytes from handle 0");
    if (feed.input_ended)
        feed.reads_after_end = true;
    size_t left = feed.size - feed.pos;
    if (left == 0) {
        feed.input_ended = true;
        return 0;
    }
    // Mostly small pieces, sometimes a whole buffer.
    size_t n = next_random(4) == 0 ? text_buffer_size : 1 + next_random(40);
    if (n > left)
        n = left;
    for (size_t i = 0; i < n; i++) {
        buf[i] = feed.data[feed.pos + i];
        if (buf[i] == 0x1A)
            feed.input_ended = true;
    }
    feed.pos += n;
    return static_cast<int>(n);
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    if (handle != 1 || size <= 0)
        fail("a write that is not to handle 1, or of nothing");
    // A new write, not the rest of a short one: one character unbuffered,
    // a full buffer otherwise, except for the last.
    if (feed.pending == 0) {
        if (feed.char_device ? size != 1 : (size != text_buffer_size && !feed.input_ended))
            feed.bad_write_size = true;
    } else if (static_cast<size_t>(size) != feed.pending) {
        fail("the rest of a short write was not asked for");
    }
    int n = next_random(3) == 0 ? 1 + static_cast<int>(next_random(static_cast<unsigned>(size))) : size;
    feed.out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    feed.pending = static_cast<size_t>(size - n);
    return n;
}

bool sys_is_char_device(int handle)
{
    return handle == 1 && feed.char_device;
}

// Nothing here fails.
int sys_close(int) { return 0; }
const char* sys_reason(int) { return ""; }
const char sys_line_end[] = "\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    feed = Feed{};
    feed.char_device = data[0] & 1;
    feed.random = data[0] * 256u + data[1];
    feed.data = data + 2;
    feed.size = size - 2;

    static TextIn in;
    static TextOut out;
    text_open_in(in, 0);
    text_open_out(out, 1);
    if (hexsuf_filter(in, out) != text_eof)
        fail("the filter did not return text_eof");
    feed.input_ended = true;  // the final flush may be short
    text_flush(out);

    std::string text(reinterpret_cast<const char*>(feed.data), feed.size);
    if (feed.out != model(text)) {
        print_difference(model(text), feed.out);
        fail("the output differs from the model's");
    }
    if (feed.reads_after_end)
        fail("a read after the end of the input");
    if (feed.bad_write_size)
        fail("a write of the wrong size");
    if (feed.pending)
        fail("a short write was not finished");
    return 0;
}
