// Random inputs, from a fixed seed, through the real binary in random pipe
// pieces, against the model.

#include <gtest/gtest.h>

#include <random>

#include "harness.h"
#include "model.h"

namespace {

// Text made mostly of the bytes the filter and the streams treat specially.
std::string random_text(std::mt19937& rng)
{
    static const char alphabet[] = "##########0123456789abcdefABCDEFgG:;, x\r\r\r\n\n\n";
    std::uniform_int_distribution<int> kind(0, 99), pick(0, sizeof alphabet - 2), byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, kind(rng) < 90 ? 600 : 3000);
    std::string s(length(rng), ' ');
    for (char& c : s) {
        int k = kind(rng);
        c = k < 1 ? '\x1a' : k < 8 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
    }
    return s;
}

// The inputs are one fixed sequence; each shard runs every shards-th of
// them, so that CTest can run the shards side by side and no one process
// starts thousands of programs alone (under the sanitizers each start is
// slow).
constexpr int inputs = 2000;
constexpr int shards = 8;

class Random : public testing::TestWithParam<int> {};

TEST_P(Random, MatchesModelThroughPipesInRandomPieces)
{
    const int shard = GetParam();
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<size_t> piece(1, 700);
    int mismatches = 0;
    for (int i = 0; i < inputs && mismatches < 5; i++) {
        std::string in = random_text(rng);
        std::vector<size_t> sizes;
        for (int p = 0; p < 8; p++)
            sizes.push_back(i % 4 == 0 ? 1 + piece(rng) % 7 : piece(rng));
        if (i % shards != shard)
            continue;
        Result r = i % 10 == 0 ? run(in, Via::files) : run_chunked(in, sizes);
        bool ok = r.out == model(in) && r.status == 255 && r.err.empty();
        EXPECT_TRUE(ok) << "input " << i << ": " << shown(in);
        mismatches += !ok;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Random, testing::Range(0, shards));

}  // namespace
