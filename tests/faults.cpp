// Preloaded into hexsuf (LD_PRELOAD) to make its reads of fd 0 and writes
// to fd 1 misbehave the way the kernel may, and to log each call:
//   HEXSUF_FAULT_EINTR=N       every Nth read and every Nth write fails with EINTR
//   HEXSUF_FAULT_WRITE_MAX=N   a write moves at most N bytes
//   HEXSUF_FAULT_READ=N[:E]    the Nth read fails with errno E (EIO if not given)
//   HEXSUF_FAULT_WRITE=N[:E]   the Nth write fails with errno E (EIO if not given);
//                              E 0: it moves nothing and returns 0
//   HEXSUF_FAULT_CLOSE=E       closing fd 1 closes it but fails with errno E, as
//                              on a file system that writes out late
//   HEXSUF_FAULT_LOG=PATH      one line per call: "read|write SIZE RESULT"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long setting(const char* name)
{
    const char* v = getenv(name);
    return v ? atol(v) : 0;
}

void log_call(const char* what, size_t size, long result)
{
    static int fd = -2;
    if (fd == -2) {
        const char* path = getenv("HEXSUF_FAULT_LOG");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (fd < 0)
        return;
    char line[64];
    int n = snprintf(line, sizeof line, "%s %zu %ld\n", what, size, result);
    syscall(SYS_write, fd, line, static_cast<size_t>(n));
}

// The errno that this call fails with, 0 for a call that moves nothing,
// or -1 for one that goes through.
long fault(long call, const char* failing)
{
    long every = setting("HEXSUF_FAULT_EINTR");
    if (every > 0 && call % every == 0)
        return EINTR;
    const char* v = getenv(failing);
    char* rest = nullptr;
    if (!v || strtol(v, &rest, 10) != call)
        return -1;
    return *rest == ':' ? strtol(rest + 1, nullptr, 10) : EIO;
}

ssize_t finish(const char* what, size_t size, long result)
{
    if (what)
        log_call(what, size, result);
    if (result < 0) {
        errno = static_cast<int>(-result);
        return -1;
    }
    return result;
}

// The raw call's result, with a failure as the negated errno.
long raw(long result) { return result < 0 ? -errno : result; }

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size)
{
    static long calls;
    if (fd != 0)
        return syscall(SYS_read, fd, buf, size);
    long err = fault(++calls, "HEXSUF_FAULT_READ");
    return finish("read", size, err >= 0 ? -err : raw(syscall(SYS_read, fd, buf, size)));
}

extern "C" ssize_t write(int fd, const void* buf, size_t size)
{
    static long calls;
    if (fd != 1)
        return syscall(SYS_write, fd, buf, size);
    long err = fault(++calls, "HEXSUF_FAULT_WRITE");
    long max = setting("HEXSUF_FAULT_WRITE_MAX");
    size_t n = max > 0 && size > static_cast<size_t>(max) ? static_cast<size_t>(max) : size;
    return finish("write", size, err >= 0 ? -err : raw(syscall(SYS_write, fd, buf, n)));
}

extern "C" int close(int fd)
{
    long result = raw(syscall(SYS_close, fd));
    if (fd == 1 && result == 0 && setting("HEXSUF_FAULT_CLOSE"))
        result = -setting("HEXSUF_FAULT_CLOSE");
    return static_cast<int>(finish(nullptr, 0, result));  // not logged: the log is of reads and writes
}
