// hexsuf.exe: copies standard input to standard output, rewriting "#1F" as
// "01FH", under DOS text-stream rules. Arguments are ignored. A run ends
// with exit status 255, or 1 once it has said on standard error what it
// lost; one that cannot start ends with 3.

#include "filter.h"
#include "startup.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The environment block, as the process has it: its strings, the hidden
// "=X:" ones included, each with its NUL, and one more NUL.
static bool env_block_fits()
{
    const char* block = GetEnvironmentStringsA();
    if (!block)
        return true;
    const char* p = block;
    while (*p)
        while (*p++) {
        }
    unsigned long size = static_cast<unsigned long>(p - block) + 1;
    FreeEnvironmentStringsA(const_cast<char*>(block));
    return size <= env_block_limit;
}

int main()
{
    if (!env_block_fits())
        return start_failure();
    return hexsuf_run();
}
