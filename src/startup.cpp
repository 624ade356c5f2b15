/*
 * Reports a failed start on handle 2; the status is 3 even if that write fails.
 */
#include "startup.h"

#include "sys.h"

int start_failure()
{
    static const char message[] = "Abnormal program termination\r\n";
    sys_write(2, reinterpret_cast<const unsigned char*>(message), sizeof message - 1);
    return status_cannot_start;
}
