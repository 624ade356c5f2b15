// hexsuf: copies standard input to standard output, rewriting "#1F" as
// "01FH", under DOS text-stream rules. Arguments are ignored. A run ends
// with exit status 255, or 1 once it has said on standard error what it
// lost; one that cannot start ends with 3.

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
    // A reader that goes away, of either stream, must not stop us from
    // reading to the end or from ending with our own status.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit a write fails with EFBIG: lost output, said
    // as such, not a death by SIGXFSZ with the input unread.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!env_block_fits(envp))
        return start_failure();
    return hexsuf_run();
}
