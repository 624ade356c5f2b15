// What the start-up code calls once it has checked the memory and the
// environment.

#include "../filter.h"
#include "../startup.h"

extern "C" int main()
{
    return hexsuf_run();
}

extern "C" int dos_start_failure()
{
    return start_failure();
}
