#pragma once

// Every input shape, not a sample of them: the byte values fall into a few
// classes that no compare in a converter tells apart, so a word over one
// byte from each class stands for every word of bytes of those classes.
// De Bruijn sequences hold every word of n classes, once each; run at
// every offset of a buffer they put each word at every place in it.
// Beside them: every word of the boundary bytes (each byte beside an end
// of a range that a converter compares with), a Ctrl-Z after every short
// word (it ends the input, so it cannot be in a de Bruijn sequence), runs
// of one class longer than a chunk, reads of several sizes and output to
// a file, a device and NUL. Each run is held to the model: its bytes, its
// status, nothing on stderr, and the size of each write.
//
// What it does not prove: anything that needs more than n classes in a
// row to show (the converters keep one number and one CR between bytes,
// but a buffer's edge can fall anywhere); read patterns other than those
// listed; failing reads and writes, which the fault tables hold.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model.h"

// One byte for each class, and why the bytes of the class are one to
// every converter that uses the list. Ctrl-Z is not among them: it is
// added after words, where it ends the input.
struct ByteClass {
    char sample;
    const char* why;
};

// What each compare that a converter makes says of a byte, one bit a
// compare: two bytes with the same answers are in the same class.
typedef unsigned (*Compares)(unsigned char);

// The C++ core's classes, from its compares: text_get's CR and Ctrl-Z,
// text_put's LF, the filter's '#' and is_hex_digit, and the chunk path's
// '#', CR, LF, Ctrl-Z and hex_digits (a decimal range, and the letters
// with the case bit set). A compare added to any of them goes into
// core_compares as well, and classes_hold then wants the list to change.
const std::vector<ByteClass> core_classes = {
    {'#', "starts a number; ends one and is copied"},
    {'\r', "dropped on input; before an LF it goes through the chunk path as it is"},
    {'\n', "goes out as CR LF, and ends a number"},
    {'5', "a decimal digit: is_hex_digit's and hex_digits' first range"},
    {'C', "an upper-case hex letter: is_hex_digit's second range"},
    {'c', "a lower-case hex letter: is_hex_digit's third range"},
    {'x', "every other byte: plain text, and it ends a number"},
};

inline unsigned core_compares(unsigned char b)
{
    return (b == '#') | (b == '\r') << 1 | (b == '\n') << 2 | (b == 0x1A) << 3 | (b >= '0' && b <= '9') << 4 |
           (b >= 'A' && b <= 'F') << 5 | (b >= 'a' && b <= 'f') << 6;
}

// Every byte beside an end of a range the core compares with, and the
// ends themselves; and the bytes where a compare's arithmetic wraps.
const std::string core_boundaries = std::string("/09:@AFG`afg\x0c\x0e\x09\x0b\x19\x1b\"$#\r\n") +
                                    std::string("\x00\x7f\x80\xff", 4);

// HEXSUF.COM's classes, from its compares: the pass's unsigned compare with
// '#' and its test of stop_bits below it, its compares with LF, CR, Ctrl-Z
// and '#', the words CR LF and ",#", and the digit table's three marks;
// dos_compares holds the same, as core_compares does for the core.
const std::vector<ByteClass> dos_classes = {
    {'#', "starts a number; ends one and is copied"},
    {'\r', "dropped on input; control_mark; CR LF is one word to the pass"},
    {'\n', "goes out as CR LF; control_mark"},
    {'5', "digit_mark: every hex digit, upper, lower and decimal alike"},
    {',', "plain above '#', and \",#\" is the word that starts the next number at once"},
    {'x', "every other byte above '#': plain, settled by one compare"},
    {'"', "at most '#' with a bit of stop_bits: leaves the plain loop, and is copied"},
    {' ', "at most '#' with neither bit (tab, space, NUL): settled by the second test"},
};

inline unsigned dos_compares(unsigned char b)
{
    bool digit = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
    return (b == '#') | (b == '\r') << 1 | (b == '\n') << 2 | (b == 0x1A) << 3 | digit << 4 | (b == ',') << 5 |
           (b <= '#') << 6 | (b <= '#' && (b & 0x06)) << 7;
}

// As core_boundaries, and the bytes beside the ends of stop_bits and the
// comma.
const std::string dos_boundaries = std::string("/09:@AFG`afg\x0c\x0e\x09\x0b\x19\x1b\"$#\r\n+,-\x01\x02\x05\x06\x08 ") +
                                   std::string("\x00\x7f\x80\xff", 4);

// The samples of a class list, in order.
inline std::string samples(const std::vector<ByteClass>& classes)
{
    std::string s;
    for (const ByteClass& c : classes)
        s += c.sample;
    return s;
}

// A de Bruijn sequence of order n over the alphabet, with its first n - 1
// symbols again at the end, so that every word of n symbols appears in it
// once, read straight through.
inline std::string de_bruijn(const std::string& alphabet, int n)
{
    const int k = static_cast<int>(alphabet.size());
    std::vector<int> a(static_cast<size_t>(n) + 1, 0);
    std::string seq;
    // The standard recursive construction (Lyndon words in order), as a loop.
    std::function<void(int, int)> db = [&](int t, int p) {
        if (t > n) {
            if (n % p == 0)
                for (int j = 1; j <= p; j++)
                    seq += alphabet[static_cast<size_t>(a[static_cast<size_t>(j)])];
            return;
        }
        a[static_cast<size_t>(t)] = a[static_cast<size_t>(t - p)];
        db(t + 1, p);
        for (int j = a[static_cast<size_t>(t - p)] + 1; j < k; j++) {
            a[static_cast<size_t>(t)] = j;
            db(t + 1, t);
        }
    };
    db(1, 1);
    return seq + seq.substr(0, static_cast<size_t>(n - 1));
}

// Every word over the alphabet of 0 to length symbols, shorter first.
inline std::vector<std::string> words_up_to(const std::string& alphabet, int length)
{
    std::vector<std::string> all(1);
    for (size_t from = 0; all[from].size() < static_cast<size_t>(length); from++)
        for (char c : alphabet)
            all.push_back(all[from] + c);
    return all;
}

enum class Output { file, device, null_device };

inline const char* output_name(Output o)
{
    return o == Output::file ? "a file" : o == Output::device ? "a device" : "NUL";
}

// One run: the input, the most each read may bring (the last size
// repeating), and where the output goes.
struct Run {
    std::string input;
    std::vector<size_t> pieces;
    Output output;
    std::string what;  // how the run was made, for a failure
};

// What a run did.
struct Seen {
    std::string out, err;
    int status;
    std::vector<size_t> writes;  // the size each write to standard output asked for
    size_t reads;                // how many reads were made
};

// How much of the check to make.
struct Form {
    int order;           // of the de Bruijn sequence over the classes
    int boundary_order;  // and over the boundary bytes
    int ctrl_z_words;    // a Ctrl-Z after every word of up to this many classes
    size_t offsets;      // the text at every offset below this, with whole reads
    size_t device_offsets;  // for output to a device or NUL, which go a byte at a time or unwatched
    int random_seeds;    // runs in random pieces
};

// The fast form, for the test command, and the long form's default.
constexpr Form fast_core = {6, 2, 3, 512, 512, 8};
constexpr Form fast_dos = {4, 2, 2, 1536, 16, 8};

// Every run of the form over the classes and boundary bytes, in a fixed
// order. Each is made, and visited, only where take() says so, which it is
// asked once for each run in turn: a part of the check makes only its own.
inline void for_each_run(const std::vector<ByteClass>& classes, const std::string& boundaries, const Form& form,
                         const std::vector<Output>& outputs, const std::function<bool()>& take,
                         const std::function<void(const Run&)>& visit)
{
    const std::string alphabet = samples(classes);
    const std::string texts[] = {de_bruijn(alphabet, form.order), de_bruijn(boundaries, form.boundary_order)};
    const std::string text_names[] = {"de Bruijn order " + std::to_string(form.order) + " over the classes",
                                      "de Bruijn order " + std::to_string(form.boundary_order) +
                                          " over the boundary bytes"};
    Run r;
    auto padded = [](size_t offset, const std::string& text) { return std::string(offset, 'x') + text; };
    for (int t = 0; t < 2; t++) {
        for (Output out : outputs) {
            size_t offsets = out == Output::file ? form.offsets : form.device_offsets;
            for (size_t o = 0; o < offsets; o++)
                if (take()) {
                    r = {padded(o, texts[t]), {512}, out, text_names[t] + ", offset " + std::to_string(o)};
                    visit(r);
                }
        }
        // Reads that split every word at every byte.
        for (size_t piece : {1, 3, 7, 511})
            for (size_t o = 0; o < piece && o < form.offsets; o++)
                if (take()) {
                    r = {padded(o, texts[t]), {piece}, Output::file,
                         text_names[t] + ", offset " + std::to_string(o) + ", reads of " + std::to_string(piece)};
                    visit(r);
                }
        for (int seed = 1; seed <= form.random_seeds; seed++) {
            if (!take())
                continue;
            uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
            r = {padded(static_cast<size_t>(seed), texts[t]), {}, Output::file,
                 text_names[t] + " in random pieces, seed " + std::to_string(seed)};
            for (size_t got = 0; got < r.input.size(); got += r.pieces.back()) {
                x = x * 1103515245u + 12345u;
                r.pieces.push_back(1 + (x >> 16) % 600);
            }
            visit(r);
        }
    }
    // Ctrl-Z after every short word, at every offset: the input ends there,
    // and what follows, past the end of that read, is never read.
    for (const std::string& w : words_up_to(alphabet, form.ctrl_z_words))
        for (size_t o = 0; o < 512 && o < form.offsets; o++)
            if (take()) {
                r = {padded(o, w) + '\x1a', {512}, Output::file,
                     "a Ctrl-Z after \"" + w + "\" at offset " + std::to_string(o)};
                r.input += std::string(512 - r.input.size() % 512 + 1, '#');
                visit(r);
            }
    // A run of each class longer than a chunk, on its own and in a number.
    std::string runs;
    for (char c : alphabet)
        runs += std::string(200, c) + '#' + std::string(200, c) + "x";
    for (size_t o = 0; o < 128 && o < form.offsets; o++)
        if (take()) {
            r = {padded(o, runs), {512}, Output::file, "runs of each class, offset " + std::to_string(o)};
            visit(r);
        }
}

// The reads a run must make: each read brings what its piece allows, and
// they go on until one brings the Ctrl-Z, or one brings nothing.
inline size_t reads_wanted(const Run& r)
{
    size_t end = r.input.find('\x1a');
    bool ctrl_z = end != std::string::npos;
    size_t stop = ctrl_z ? end + 1 : r.input.size();
    size_t got = 0, reads = 0;
    while (got < stop) {
        size_t piece = r.pieces.empty() ? 512 : r.pieces[std::min(reads, r.pieces.size() - 1)];
        got += std::min<size_t>(std::min<size_t>(piece, 512), r.input.size() - got);
        reads++;
    }
    return ctrl_z ? reads : reads + 1;
}

// What is wrong with a run, or "" when it did what the model says: the
// bytes, status 255, nothing on stderr, the reads, and writes of 512 bytes
// but the last (or a byte each, to a device).
inline std::string fault_in(const Run& r, const Seen& s, const std::string& want)
{
    std::string what = r.what + " to " + output_name(r.output) + ": ";
    if (s.out != want) {
        size_t i = 0;
        while (i < s.out.size() && i < want.size() && s.out[i] == want[i])
            i++;
        return what + "output differs from byte " + std::to_string(i) + " of " + std::to_string(want.size());
    }
    if (s.status != 255)
        return what + "status " + std::to_string(s.status);
    if (!s.err.empty())
        return what + "said \"" + s.err + "\"";
    size_t whole = r.output == Output::device ? 1 : 512;
    size_t total = 0;
    for (size_t i = 0; i < s.writes.size(); i++) {
        total += s.writes[i];
        if (s.writes[i] == 0 || s.writes[i] > whole || (i + 1 < s.writes.size() && s.writes[i] != whole))
            return what + "write " + std::to_string(i) + " of " + std::to_string(s.writes[i]) + " bytes";
    }
    if (total != want.size())
        return what + "writes of " + std::to_string(total) + " bytes in all";
    if (s.reads != reads_wanted(r))
        return what + std::to_string(s.reads) + " reads, not " + std::to_string(reads_wanted(r));
    return "";
}

// Arguments: --order N for the long form (the boundary bytes and the words
// before a Ctrl-Z to two less, at least 2; every offset to a device), and
// --part K/M.
struct Options {
    Form form;
    int part = 0, parts = 1;
    bool long_form = false;
};

inline bool parse_options(int argc, char** argv, Form fast, Options& o)
{
    o.form = fast;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--order" && i + 1 < argc) {
            int n = std::atoi(argv[++i]);
            if (n < 1)
                return false;
            o.form.order = n;
            o.form.boundary_order = std::max(2, n - 2);
            o.form.ctrl_z_words = std::max(2, n - 2);
            o.form.device_offsets = o.form.offsets;
            o.long_form = true;
        } else if (a == "--part" && i + 1 < argc && std::sscanf(argv[++i], "%d/%d", &o.part, &o.parts) == 2 &&
                   o.parts > 0 && o.part >= 0 && o.part < o.parts) {
        } else {
            return false;
        }
    }
    return true;
}

// Whether the classes are those of the compares: every byte value but
// Ctrl-Z answers them as exactly one class's sample does.
inline bool classes_hold(const char* name, const std::vector<ByteClass>& classes, Compares compares)
{
    int wrong = 0;
    for (int b = 0; b < 256; b++) {
        if (b == 0x1A)
            continue;
        int in = 0;
        for (const ByteClass& c : classes)
            in += compares(static_cast<unsigned char>(c.sample)) == compares(static_cast<unsigned char>(b));
        if (in != 1 && wrong++ < 5)
            std::printf("%s: byte %02Xh is in %d of the classes, not 1: the class list and the compares differ\n",
                        name, b, in);
    }
    return wrong == 0;
}

// Runs every run of the form, part by part, through `run`, and says how
// many it made and the first faults. Returns main's status.
inline int check_all(const char* name, const std::vector<ByteClass>& classes, Compares compares,
                     const std::string& boundaries, const Options& o, const std::vector<Output>& outputs,
                     const std::function<Seen(const Run&)>& run)
{
    if (!classes_hold(name, classes, compares))
        return 1;
    unsigned long long count = 0, index = 0, faults = 0, bytes = 0;
    auto in_this_part = [&] { return index++ % static_cast<unsigned>(o.parts) == static_cast<unsigned>(o.part); };
    for_each_run(classes, boundaries, o.form, outputs, in_this_part, [&](const Run& r) {
        count++;
        bytes += r.input.size();
        std::string fault = fault_in(r, run(r), model(r.input));
        if (!fault.empty() && faults++ < 5)
            std::printf("%s: %s\n", name, fault.c_str());
    });
    std::printf("%s: %s form, order %d over %zu classes, %d over %zu boundary bytes, Ctrl-Z after words of up to %d, "
                "part %d of %d: %llu runs, %llu bytes, %llu faults\n",
                name, o.long_form ? "long" : "fast", o.form.order, classes.size(), o.form.boundary_order,
                boundaries.size(), o.form.ctrl_z_words, o.part + 1, o.parts, count, bytes, faults);
    return faults ? 1 : 0;
}
