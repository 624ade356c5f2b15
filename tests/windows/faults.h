// Included before the program's Windows layer in the tests'
// hexsuf_faults.exe (sys_faults.cpp): the program's WriteFile
// goes through hexsuf_test_write_file (faults.cpp), which fails or moves
// nothing as HEXSUF_FAULT_WRITE says, as the Linux tests' preloaded
// library does.
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

BOOL WINAPI hexsuf_test_write_file(HANDLE h, LPCVOID buf, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
#define WriteFile hexsuf_test_write_file
