#include "sys.h"

#include <cerrno>
#include <cstring>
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

static bool is_device(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

static bool not_yet(int handle, short events)
{
    return (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(handle, events);
}

int sys_read(int handle, unsigned char* buf, int size)
{
    for (;;) {
        ssize_t n = read(handle, buf, static_cast<size_t>(size));
        if (n >= 0)
            return static_cast<int>(n);
        int error = errno;
        if (error != EINTR && !not_yet(handle, POLLIN))
            return -error;
    }
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    for (;;) {
        ssize_t n = write(handle, buf, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        // A write that moves nothing: a disk with no room, or a device
        // that failed without saying why.
        if (n == 0)
            return is_device(handle) ? -EIO : -ENOSPC;
        int error = errno;
        // A pipe's reader that closed it, or a socket's: a stream socket
        // resets the connection when it closes with data unread, and a
        // datagram socket's peer that has gone refuses the next datagram.
        if (error == EPIPE || error == ECONNRESET || error == ECONNREFUSED)
            return sys_reader_gone;
        if (error != EINTR && !not_yet(handle, POLLOUT))
            return -error;
    }
}

int sys_close(int handle)
{
    // The descriptor is gone even when close fails: it is never retried.
    return close(handle) == 0 ? 0 : -errno;
}

bool sys_is_char_device(int handle)
{
    struct stat st, null;
    if (fstat(handle, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    return stat("/dev/null", &null) != 0 || !S_ISCHR(null.st_mode) || st.st_rdev != null.st_rdev;
}

const char* sys_reason(int code)
{
    return std::strerror(code);
}

const char sys_line_end[] = "\n";
