// Every short input, in process, through the fast path this program is
// linked with: at every offset from 0 to 63, every place in a chunk of 64
// bytes (or of 32, without SSE2), split at every byte
// across the end of the first read, and with its output crossing the end
// of the output buffer after each of its bytes. Reads come 512 bytes at a
// time, as from a file.

#include <gtest/gtest.h>

#include <tuple>

#include "filter.h"
#include "harness.h"
#include "model.h"
#include "short_inputs.h"
#include "sys.h"

namespace {

struct Feed {
    const std::string* input;
    size_t pos;
    std::string out;
    bool char_device;  // output a character at a time, through the character loop alone
} feed;

}  // namespace

int sys_read(int, unsigned char* buf, int size)
{
    size_t n = std::min(feed.input->size() - feed.pos, static_cast<size_t>(size));
    feed.input->copy(reinterpret_cast<char*>(buf), n, feed.pos);
    feed.pos += n;
    return static_cast<int>(n);
}

int sys_write(int, const unsigned char* buf, int size)
{
    feed.out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(size));
    return size;
}

bool sys_is_char_device(int) { return feed.char_device; }

// Nothing here fails.
int sys_close(int) { return 0; }
const char* sys_reason(int) { return ""; }
const char sys_line_end[] = "\n";

namespace {

// The run, or "" when it matched the model.
std::string mismatch(const std::string& in)
{
    feed = Feed{&in, 0, "", false};
    int status = hexsuf_run();
    std::string want = model(in);
    if (feed.out == want && status == status_good)
        return "";
    return shown(in) + " gave " + shown(feed.out) + " and " + std::to_string(status) + ", not " + shown(want);
}

enum Place { at_chunk_offsets, across_read, output_across };

// Each place in four parts, each a share of the inputs, which CTest runs
// side by side.
enum { parts = 4 };

class ShortInputs : public testing::TestWithParam<std::tuple<Place, int>> {};

TEST_P(ShortInputs, MatchTheModel)
{
    const Place place = std::get<0>(GetParam());
    const std::vector<std::string> inputs = short_inputs();
    int failures = 0;
    for (size_t i = static_cast<size_t>(std::get<1>(GetParam())); i < inputs.size(); i += parts) {
        const std::string& x = inputs[i];
        std::vector<std::string> placed;
        if (place == at_chunk_offsets) {
            for (size_t offset = 0; offset < 64; offset++)
                placed.push_back(at_offset(x, offset));
        } else if (place == across_read) {
            for (size_t split = 0; split <= x.size(); split++)
                placed.push_back(across_first_read(x, split));
        } else {
            for (size_t k = 0; k <= model(x).size(); k++)
                placed.push_back(output_across_buffer(x, k));
        }
        for (const std::string& in : placed) {
            std::string fault = mismatch(in);
            if (!fault.empty() && failures++ < 5)
                ADD_FAILURE() << fault;
        }
    }
    EXPECT_EQ(failures, 0);
}

// The digit set is written out twice in the core, in the character loop
// and in the chunk path, and again in the model: every byte value after a
// '#', alone and in a run as long as a chunk, must end or continue the
// number alike in all three.
TEST(DigitSet, EveryByteAlikeInTheLoopTheChunkPathAndTheModel)
{
    for (int b = 0; b < 256; b++) {
        const std::string run(64, static_cast<char>(b));
        const std::string in = "x#" + run.substr(0, 1) + ";#" + run + ";";
        std::string got[2];
        for (bool char_device : {true, false}) {
            feed = Feed{&in, 0, "", char_device};
            hexsuf_run();
            got[char_device] = feed.out;
        }
        EXPECT_EQ(got[true], model(in)) << "the character loop, byte " << b;
        EXPECT_EQ(got[false], model(in)) << "the chunk path, byte " << b;
    }
}

std::string place_name(const testing::TestParamInfo<std::tuple<Place, int>>& p)
{
    Place place = std::get<0>(p.param);
    return std::string(place == at_chunk_offsets ? "at_chunk_offsets" : place == across_read ? "across_read"
                                                                                                : "output_across") +
           "_" + std::to_string(std::get<1>(p.param));
}

INSTANTIATE_TEST_SUITE_P(Places, ShortInputs,
                         testing::Combine(testing::Values(at_chunk_offsets, across_read, output_across),
                                          testing::Range(0, static_cast<int>(parts))),
                         place_name);

}  // namespace
