#include "sys.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// A descriptor that another process left non-blocking answers EAGAIN when
// it is not ready: that is "not yet", not a failure. Waits until it is
// ready; false if even that cannot be done.
static bool wait_ready(int handle, short events)
{
    pollfd p = {handle, events, 0};
    for (;;) {
        if (poll(&p, 1, -1) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

static bool not_yet(int handle, short events)
{
    return (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(handle, events);
}

int sys_read(int handle, unsigned char* buf, int size)
{
    for (;;) {
        ssize_t n = read(handle, buf, static_cast<size_t>(size));
        if (n >= 0 || (errno != EINTR && !not_yet(handle, POLLIN)))
            return static_cast<int>(n);
    }
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    for (;;) {
        ssize_t n = write(handle, buf, static_cast<size_t>(size));
        if (n >= 0 || (errno != EINTR && !not_yet(handle, POLLOUT)))
            return static_cast<int>(n);
    }
}

bool sys_is_char_device(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}
