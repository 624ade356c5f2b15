// hexsuf: copies standard input to standard output, rewriting "#1F" as
// "01FH", under DOS text-stream rules. Arguments are ignored, nothing is
// reported, and every run of the filter ends with exit status 255.

#include <csignal>
#include <cstring>

#include "filter.h"
#include "startup.h"

static bool env_block_fits(char** envp)
{
    unsigned long size = 1;  // the NUL that ends the block
    for (char** e = envp; e && *e; ++e) {
        size += std::strlen(*e) + 1;
        if (size > env_block_limit)
            return false;
    }
    return true;
}

int main(int, char**, char** envp)
{
    if (!env_block_fits(envp))
        return start_failure();
    // A reader that goes away must not stop us from reading to the end.
    std::signal(SIGPIPE, SIG_IGN);
    return hexsuf_run();
}
