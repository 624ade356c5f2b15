#include "sys.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

int sys_read(int handle, unsigned char* buf, int size)
{
    for (;;) {
        ssize_t n = read(handle, buf, static_cast<size_t>(size));
        if (n >= 0 || errno != EINTR)
            return static_cast<int>(n);
    }
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    for (;;) {
        ssize_t n = write(handle, buf, static_cast<size_t>(size));
        if (n >= 0 || errno != EINTR)
            return static_cast<int>(n);
    }
}

bool sys_is_char_device(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}
