// Input that arrives in odd pieces, crosses the 512-byte buffers, and the
// pattern of reads and writes the program makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <unistd.h>

#include "harness.h"
#include "model.h"

namespace {

// A text with every kind of byte the streams treat specially, over several buffers.
std::string mixed_text(size_t size)
{
    static const char* pieces[] = {"mov ax,#1F\r\n", "db #00ff,#12#34\n", "x\r\r\n", "# x ##",
                                   "\xff\x00\x19\x1b", "#abcdefABCDEF0123456789;", "\r", "\n"};
    std::string s;
    for (size_t i = 0; s.size() < size; i = i * 7 + 3)
        s += std::string(pieces[i % 8], i % 8 == 4 ? 4 : std::char_traits<char>::length(pieces[i % 8]));
    s.resize(size);
    return s;
}

// input with the given byte placed at offset, in text without other specials.
std::string with_byte_at(size_t offset, const std::string& bytes, size_t size)
{
    std::string s(size, 'a');
    for (size_t i = 40; i < size; i += 41)
        s[i] = '\n';
    s.replace(offset, bytes.size(), bytes);
    return s.substr(0, size);
}

struct Chunked {
    const char* name;
    std::string in;
    std::vector<size_t> sizes;
};

void PrintTo(const Chunked& c, std::ostream* os) { *os << c.name; }


class Delivery : public testing::TestWithParam<Chunked> {};

TEST_P(Delivery, OutputDoesNotDependOnReadBoundaries)
{
    const Chunked& c = GetParam();
    std::string want = model(c.in);
    Result r = run_chunked(c.in, c.sizes);
    EXPECT_EQ(r.out, want) << "got " << shown(r.out.substr(0, 200));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    // A file is read in 512-byte pieces, which puts the same bytes on the
    // buffer boundaries.
    Result f = run(c.in, Via::files);
    EXPECT_EQ(f.out, want);
    EXPECT_EQ(f.status, 255);
}

const std::string long_number = "#" + std::string(1500, 'f') + "7;";

INSTANTIATE_TEST_SUITE_P(
    Pieces, Delivery,
    testing::Values(Chunked{"one_byte_at_a_time", mixed_text(1500), {1}},
                    Chunked{"odd_sizes", mixed_text(20000), {1, 511, 513, 3, 1000, 7}},
                    Chunked{"crlf_split_at_512", with_byte_at(511, "\r\n", 1200), {512}},
                    Chunked{"cr_cr_lf_split_at_512", with_byte_at(510, "\r\r\n", 1200), {512}},
                    Chunked{"cr_crlf_split_at_512", with_byte_at(511, "\r\r\n", 1200), {512}},
                    Chunked{"number_crlf_split_at_512", with_byte_at(508, "#1F\r\n", 1200), {512}},
                    Chunked{"cr_first_in_second_buffer", with_byte_at(512, "\rb\r", 1200), {512}},
                    Chunked{"ctrl_z_last_in_buffer", with_byte_at(511, "\x1a", 1200), {512}},
                    Chunked{"ctrl_z_first_in_second_buffer", with_byte_at(512, "\x1a", 1200), {512}},
                    Chunked{"number_across_512", with_byte_at(509, "#1234567", 1200), {512}},
                    Chunked{"number_ended_by_eof_at_512", with_byte_at(509, "#12", 512), {512}},
                    Chunked{"number_longer_than_buffer", long_number, {7, 13}},
                    Chunked{"number_one_digit_per_read", "#" + std::string(600, '9'), {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is moved in blocks and chunks of up to 64 bytes, with a number's
// state carried from one to the next. Each pattern is put at every offset
// from 0 to 139 of its own 512-byte buffer, so that it meets every position
// in a block and every boundary between blocks and chunks.
struct Placed {
    const char* name;
    std::string bytes;
    const char* line_end = "\n";  // of the text around the pattern
};

void PrintTo(const Placed& p, std::ostream* os) { *os << p.name; }

class Positions : public testing::TestWithParam<Placed> {};

std::string filler(size_t size, const char* line_end = "\n")
{
    std::string s;
    while (s.size() < size)
        s += std::string("xyz qrs") + line_end;  // no hex digit: a number ends where the pattern does
    return s.substr(0, size);
}

TEST_P(Positions, PatternAtEveryOffsetOfABuffer)
{
    const std::string& bytes = GetParam().bytes;
    std::string in;
    for (size_t offset = 0; offset < 140; offset++) {
        std::string buffer = filler(512, GetParam().line_end);
        buffer.replace(offset, bytes.size(), bytes);
        in += buffer.substr(0, 512);
    }
    std::string want = model(in);
    Result r = run(in, Via::files);
    ASSERT_EQ(r.out, want) << "first difference at byte "
                           << std::mismatch(r.out.begin(), r.out.end(), want.begin(), want.end()).first - r.out.begin();
    EXPECT_EQ(r.status, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Positions,
    testing::Values(Placed{"number_then_line_end", "#1F\n"}, Placed{"number_then_semicolon", "#1f;"},
                    Placed{"hash_hash", "##"}, Placed{"three_hashes", "###"},
                    Placed{"number_ended_by_hash", "#12#34"}, Placed{"cr_inside_number", "#1\r2\n"},
                    Placed{"crs_after_hash", "#\r\r\n"}, Placed{"crlf", "\r\n"},
                    Placed{"number_across_a_chunk", "#" + std::string(70, 'f') + ";"},
                    Placed{"letters_after_number", "#ab#cd"}, Placed{"hash_space", "# x"},
                    // DOS text: CR LF pairs on every byte of a chunk, and
                    // the CRs that are not part of one.
                    Placed{"dos_crlf", "\r\n", "\r\n"}, Placed{"dos_bare_cr", "a\rb", "\r\n"},
                    Placed{"dos_cr_cr_lf", "x\r\r\n", "\r\n"}, Placed{"dos_number_then_crlf", "#1F\r\n", "\r\n"},
                    Placed{"dos_cr_inside_number", "#1\r2\r\n", "\r\n"},
                    Placed{"dos_hash_then_crlf", "#\r\n#", "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the input ends, a Ctrl-Z or the end of the data, at every offset.
TEST(Positions, EndOfInputAtEveryOffset)
{
    for (size_t offset = 0; offset < 140; offset++) {
        for (const std::string& end : {std::string("#1\x1a#2"), std::string("#12"), std::string("\r\x1a")}) {
            std::string in = filler(offset) + end;
            Result r = run(in, Via::files);
            ASSERT_EQ(r.out, model(in)) << "offset " << offset << ", " << shown(end);
            EXPECT_EQ(r.status, 255);
        }
    }
}

// Where a row of the buffering table writes.
enum class Sink { null_device, file, terminal, zero_device };

std::vector<std::string> logged_calls(const std::string& input, Sink sink)
{
    std::string log = temp_file("");
    std::vector<std::string> env = plain_env();
    for (const std::string& setting : preload(FAULTS_LIB))
        env.push_back(setting);
    env.push_back("HEXSUF_FAULT_LOG=" + log);
    std::string in_path = temp_file(input);
    int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    // A pseudo-terminal's other end is left unread: what is written stays
    // in its buffer.
    int master = -1;
    int out = -1;
    if (sink == Sink::null_device)
        out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    else if (sink == Sink::zero_device)
        out = open("/dev/zero", O_WRONLY | O_CLOEXEC);
    else if (sink == Sink::file)
        out = open(temp_file("").c_str(), O_WRONLY | O_CLOEXEC);
    else
        EXPECT_EQ(openpty(&master, &out, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(wait_status(spawn(in, out, -1, env)), 255);
    close(in);
    close(out);
    if (master >= 0)
        close(master);
    std::vector<std::string> calls;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    unlink(log.c_str());
    unlink(in_path.c_str());
    return calls;
}

struct Buffered {
    const char* name;
    Sink sink;
    std::string in;
    std::vector<std::string> calls;  // "read|write SIZE RESULT", in order
};

void PrintTo(const Buffered& b, std::ostream* os) { *os << b.name; }

class Buffering : public testing::TestWithParam<Buffered> {};

TEST_P(Buffering, ReadsAndWritesInOrder)
{
    EXPECT_EQ(logged_calls(GetParam().in, GetParam().sink), GetParam().calls);
}

// /dev/null is a character device, but nobody sees when bytes reach it: it
// gets 512-byte writes, as a file does. A terminal gets one for every byte,
// and so does every other character device, /dev/zero among them, which
// lies on the same file system as /dev/null.
const std::vector<std::string> in_512_byte_writes = {"read 512 512", "write 512 512", "read 512 512",
                                                     "write 512 512", "read 512 277", "read 512 0",
                                                     "write 278 278"};

INSTANTIATE_TEST_SUITE_P(
    Sinks, Buffering,
    testing::Values(Buffered{"file", Sink::file, std::string(1300, 'x') + "\n", in_512_byte_writes},
                    Buffered{"null_device", Sink::null_device, std::string(1300, 'x') + "\n", in_512_byte_writes},
                    Buffered{"terminal", Sink::terminal, "#a\n",
                             {"read 512 3", "write 1 1", "write 1 1", "write 1 1", "write 1 1", "write 1 1",
                              "read 512 0"}},
                    Buffered{"zero_device", Sink::zero_device, "#a\n",
                             {"read 512 3", "write 1 1", "write 1 1", "write 1 1", "write 1 1", "write 1 1",
                              "read 512 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
