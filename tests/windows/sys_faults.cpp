// The program's own Windows layer, with its WriteFile routed through the
// tests' faults (faults.h), for hexsuf_faults.exe.
#include "faults.h"

#include "../../src/windows/sys_windows.cpp"
