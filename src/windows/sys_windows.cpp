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

// A pipe in the legacy PIPE_NOWAIT mode answers at once, with nothing
// yet: that is "not yet", not a failure. Windows has no way to wait for
// such a pipe to be ready, so wait a moment before trying again. Any
// other handle that moves nothing has failed.
static bool not_yet(HANDLE h)
{
    DWORD state = 0;
    if (GetFileType(h) != FILE_TYPE_PIPE ||
        !GetNamedPipeHandleStateW(h, &state, nullptr, nullptr, nullptr, nullptr, 0) || !(state & PIPE_NOWAIT))
        return false;
    Sleep(1);
    return true;
}

// A directory cannot be read, and says so only as an invalid function.
static bool is_directory(HANDLE h)
{
    FILE_STANDARD_INFO info;
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory;
}

// Whether a pipe still has a writer: a pipe tells its end by failing.
static bool pipe_still_open(HANDLE h)
{
    DWORD available;
    return GetFileType(h) == FILE_TYPE_PIPE && PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr);
}

int sys_read(int handle, unsigned char* buf, int size)
{
    HANDLE h = handle_of(handle);
    for (;;) {
        DWORD n = 0;
        if (ReadFile(h, buf, static_cast<DWORD>(size), &n, nullptr)) {
            // A read of nothing from a pipe that is still open is the other
            // end's write of nothing, or an empty message: read on.
            if (n == 0 && pipe_still_open(h))
                continue;
            return static_cast<int>(n);
        }
        DWORD code = GetLastError();
        // Part of a message longer than the buffer: the rest comes next.
        if (code == ERROR_MORE_DATA && n > 0)
            return static_cast<int>(n);
        // The writer of a pipe has closed it, or a named pipe's server has
        // disconnected it: the end of the data.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED)
            return 0;
        if (code == ERROR_NO_DATA && not_yet(h))
            continue;
        return failure(code == ERROR_INVALID_FUNCTION && is_directory(h) ? ERROR_DIRECTORY : code);
    }
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    HANDLE h = handle_of(handle);
    for (;;) {
        DWORD n = 0;
        if (!WriteFile(h, buf, static_cast<DWORD>(size), &n, nullptr)) {
            DWORD code = GetLastError();
            // The reader of a pipe has closed it, or is closing it.
            bool gone = code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
            return gone ? sys_reader_gone : failure(code);
        }
        if (n > 0)
            return static_cast<int>(n);
        // A full PIPE_NOWAIT pipe takes nothing; a file or a disk that
        // takes nothing is full, and a device such as a printer, or a
        // pipe that waits, failed.
        if (!not_yet(h))
            return failure(GetFileType(h) == FILE_TYPE_DISK ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    }
}

int sys_close(int handle)
{
    HANDLE h = handle_of(handle);
    // A parent may give one handle for both standard output and standard
    // error: closing it would lose the line that says what was lost. It is
    // left to the exit to close.
    if (handle != 2 && h == handle_of(2))
        return 0;
    return CloseHandle(h) ? 0 : failure(GetLastError());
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
    // The critical errors, in the words of DOS's prompt, as HEXSUF.COM has them.
    case ERROR_WRITE_PROTECT: return "write-protected disk";
    case ERROR_BAD_UNIT: return "unknown unit";
    case ERROR_NOT_READY: return "device not ready";
    case ERROR_BAD_COMMAND: return "unknown command";
    case ERROR_CRC: return "data error";
    case ERROR_BAD_LENGTH: return "bad request length";
    case ERROR_SEEK: return "seek error";
    case ERROR_NOT_DOS_DISK: return "unknown media type";
    case ERROR_SECTOR_NOT_FOUND: return "sector not found";
    case ERROR_OUT_OF_PAPER: return "printer out of paper";
    case ERROR_GEN_FAILURE: return "general failure";
    case ERROR_WRONG_DISK: return "invalid disk change";
    case ERROR_FAIL_I24: return "failed at the prompt";
    case ERROR_SHARING_VIOLATION: return "file in use by another process";
    case ERROR_LOCK_VIOLATION: return "file locked by another process";
    case ERROR_DIRECTORY: return "is a directory";
    case ERROR_INVALID_FUNCTION: return "invalid function";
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
