// The main of the GoogleTest programs here: GoogleTest's own, but that a
// test that skips fails (harness.h).

#include <gtest/gtest.h>

#include "harness.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    fail_on_skips();
    return RUN_ALL_TESTS();
}
