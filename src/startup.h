#pragma once

#include "status.h"

// The environment block (its strings, each with its NUL, and one more NUL)
// must end within this many bytes, or the program does not start.
enum { env_block_limit = 32767 };

// Reports on standard error that the program cannot start; the process
// then ends with the status returned, status_cannot_start.
int start_failure();
