// WriteFile for the tests' hexsuf_faults.exe. HEXSUF_FAULT_WRITE=N:CODE:
// the Nth write to standard output (1 first) and every one after it fails
// with the Windows error CODE, or with CODE 0 answers success having
// moved nothing. Other writes, and every write without it, are WriteFile's.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#undef WriteFile  // faults.h routes the program's calls here, not this one's

BOOL WINAPI hexsuf_test_write_file(HANDLE h, LPCVOID buf, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    static int count = 0;
    char setting[32];
    DWORD n = GetEnvironmentVariableA("HEXSUF_FAULT_WRITE", setting, sizeof setting);
    if (n > 0 && n < sizeof setting && h == GetStdHandle(STD_OUTPUT_HANDLE)) {
        char* colon;
        long from = std::strtol(setting, &colon, 10);
        if (*colon == ':' && ++count >= from) {
            DWORD code = static_cast<DWORD>(std::strtoul(colon + 1, nullptr, 10));
            *written = 0;
            if (code == 0)
                return TRUE;
            SetLastError(code);
            return FALSE;
        }
    }
    return WriteFile(h, buf, size, written, overlapped);
}
