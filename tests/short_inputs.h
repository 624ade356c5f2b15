#pragma once

// Every short input over the bytes that matter to the filter and to the
// streams, and the places in a longer text where such an input catches
// the faults of a fast path: at the start (at any offset of a chunk),
// across the end of the first 512-byte read, and where its output crosses
// the end of the 512-byte output buffer. The padding is plain text that
// changes nothing about how the input itself is converted.

#include <string>
#include <vector>

enum { short_input_length = 6 };

// Each input of up to short_input_length characters over '#', '1', 'g',
// CR, LF and Ctrl-Z, and the bytes of `more`, the empty one first, shorter
// ones before longer. The DOS program adds the comma, which its number
// loop looks for after a number.
inline std::vector<std::string> short_inputs(const std::string& more = "")
{
    const std::string alphabet = std::string("#1g\r\n\x1a") + more;
    std::vector<std::string> all(1);
    for (size_t from = 0; all[from].size() < short_input_length; from++)
        for (char c : alphabet)
            all.push_back(all[from] + c);
    return all;
}

// The input after offset bytes of plain text.
inline std::string at_offset(const std::string& x, size_t offset)
{
    return std::string(offset, 'x') + x;
}

// The input with its first `split` bytes at the end of the first 512-byte
// read and the rest after it.
inline std::string across_first_read(const std::string& x, size_t split)
{
    return std::string(512 - split, 'x') + x;
}

// The input after text whose output is 512 - k bytes, so that the input's
// output crosses the end of the output buffer after its first k bytes.
// Line ends double in the output, which keeps the input itself well away
// from the end of a read.
inline std::string output_across_buffer(const std::string& x, size_t k)
{
    size_t before = 512 - k;
    return std::string(before % 2, 'x') + std::string(before / 2, '\n') + x;
}
