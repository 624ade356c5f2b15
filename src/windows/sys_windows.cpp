// The three system services for the text streams, from Win32: raw reads
// and writes on the standard handles, with no C runtime text mode and no
// change to any console mode.

#include "../sys.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static HANDLE handle_of(int handle)
{
    DWORD which = handle == 0 ? STD_INPUT_HANDLE : handle == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    return GetStdHandle(which);
}

int sys_read(int handle, unsigned char* buf, int size)
{
    DWORD n = 0;
    if (ReadFile(handle_of(handle), buf, static_cast<DWORD>(size), &n, nullptr))
        return static_cast<int>(n);
    // The writer of a pipe has closed it: the end of the data.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    DWORD n = 0;
    if (WriteFile(handle_of(handle), buf, static_cast<DWORD>(size), &n, nullptr))
        return static_cast<int>(n);
    return -1;
}

bool sys_is_char_device(int handle)
{
    return GetFileType(handle_of(handle)) == FILE_TYPE_CHAR;
}
