#pragma once

#include "sys.h"

// The environment block (its strings, each with its NUL, and one more NUL)
// must end within this many bytes, or the program does not start.
constexpr unsigned long env_block_limit = 32767;

// Reports that the program cannot start; the process then ends with the
// status returned, 3.
inline int start_failure()
{
    static const char message[] = "Abnormal program termination\r\n";
    sys_write(2, reinterpret_cast<const unsigned char*>(message), sizeof message - 1);
    return 3;
}
