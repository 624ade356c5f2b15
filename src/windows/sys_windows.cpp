// The system services for the text streams, from Win32: raw reads and
// writes on the standard handles, with no C runtime text mode and no
// change to any console mode.

#include "../sys.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

static HANDLE handle_of(int handle)
{
    DWORD which = handle == 0 ? STD_INPUT_HANDLE : handle == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    return GetStdHandle(which);
}

// Minus the error code, which is never 0 and never sys_reader_gone.
static int failure(DWORD code)
{
    return -static_cast<int>(code ? code & 0x3FFFFFFF : ERROR_GEN_FAILURE);
}

int sys_read(int handle, unsigned char* buf, int size)
{
    DWORD n = 0;
    if (ReadFile(handle_of(handle), buf, static_cast<DWORD>(size), &n, nullptr))
        return static_cast<int>(n);
    DWORD code = GetLastError();
    // The writer of a pipe has closed it: the end of the data.
    return code == ERROR_BROKEN_PIPE ? 0 : failure(code);
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    DWORD n = 0;
    if (!WriteFile(handle_of(handle), buf, static_cast<DWORD>(size), &n, nullptr)) {
        DWORD code = GetLastError();
        // The reader of a pipe has closed it, or is closing it.
        bool gone = code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
        return gone ? sys_reader_gone : failure(code);
    }
    return n > 0 ? static_cast<int>(n) : failure(ERROR_DISK_FULL);
}

// Whether a character device is NUL, from the kernel's own word for the
// device; where that cannot be had, it is taken for one that is watched.
static bool is_null_device(HANDLE h)
{
    typedef NTSTATUS(NTAPI * Query)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    Query query = ntdll ? reinterpret_cast<Query>(
                              reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryVolumeInformationFile")))
                        : nullptr;
    IO_STATUS_BLOCK status;
    FILE_FS_DEVICE_INFORMATION info;
    return query && query(h, &status, &info, sizeof info, FileFsDeviceInformation) >= 0 &&
           info.DeviceType == FILE_DEVICE_NULL;
}

bool sys_is_char_device(int handle)
{
    HANDLE h = handle_of(handle);
    return GetFileType(h) == FILE_TYPE_CHAR && !is_null_device(h);
}

const char* sys_reason(int code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_HANDLE: return "invalid handle";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_WRITE_FAULT: return "write fault";
    case ERROR_READ_FAULT: return "read fault";
    case ERROR_NOT_READY: return "device not ready";
    }
    // "Windows error N" for the rest.
    static char reason[32] = "Windows error ";
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(code); n == 0 || v; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    char* p = reason + 14;
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return reason;
}

const char sys_line_end[] = "\r\n";
