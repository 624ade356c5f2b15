// The exhaustive check (exhaustive.h) of the C++ core, in process, through
// the fast path this program is linked with and through the character
// loop alone (output to a device), with reads of the sizes it asks for.
//   exhaustive_core [--order N] [--part K/M]
// Without --order, the fast form that the test command runs.

#include <algorithm>
#include <cstdio>

#include "exhaustive.h"
#include "filter.h"
#include "sys.h"

namespace {

struct Feed {
    const Run* run;
    size_t pos;
    Seen seen;
} feed;

}  // namespace

int sys_read(int, unsigned char* buf, int size)
{
    const Run& r = *feed.run;
    size_t piece = r.pieces[std::min(feed.seen.reads, r.pieces.size() - 1)];
    size_t n = std::min({r.input.size() - feed.pos, static_cast<size_t>(size), piece});
    r.input.copy(reinterpret_cast<char*>(buf), n, feed.pos);
    feed.pos += n;
    feed.seen.reads++;
    return static_cast<int>(n);
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    if (handle == 2) {
        feed.seen.err.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(size));
    } else {
        feed.seen.out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(size));
        feed.seen.writes.push_back(static_cast<size_t>(size));
    }
    return size;
}

bool sys_is_char_device(int) { return feed.run->output == Output::device; }

// Nothing here fails.
int sys_close(int) { return 0; }
const char* sys_reason(int) { return ""; }
const char sys_line_end[] = "\n";

int main(int argc, char** argv)
{
    Options o;
    if (!parse_options(argc, argv, fast_core, o)) {
        std::fprintf(stderr, "usage: %s [--order N] [--part K/M]\n", argv[0]);
        return 2;
    }
    return check_all(argv[0], core_classes, core_compares, core_boundaries, o, {Output::file, Output::device}, [](const Run& r) {
        feed = Feed{&r, 0, Seen{"", "", 0, {}, 0}};
        feed.seen.status = hexsuf_run();
        return feed.seen;
    });
}
