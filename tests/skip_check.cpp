// A test that skips, in a program with the tests' own main: the program
// must fail, for CTest would count a skip as not run and a green run
// would hide it (skip_check, in CMakeLists.txt, runs it).

#include <gtest/gtest.h>

TEST(Skip, FailsTheProgram)
{
    GTEST_SKIP() << "this skip must fail the program";
}
