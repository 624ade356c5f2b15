// The three system services for the text streams, from MS-DOS (INT 21h).
// Pointers are offsets within the one 64 KiB segment that a .COM program
// shares for code, data and stack.

#include "../sys.h"

// Read (AH=3Fh) or write (AH=40h) of size bytes at buf on a handle: the
// count moved, or -1 when DOS reports an error through the carry flag.
extern "C" int dos_transfer(unsigned ax, unsigned handle, unsigned size, const unsigned char* buf);
#pragma aux dos_transfer = \
    "int 21h" \
    "sbb dx, dx" \
    "or ax, dx" \
    parm [ax] [bx] [cx] [dx] \
    value [ax] \
    modify [dx]

// The device information word of a handle (AX=4400h), or 0 when DOS
// reports an error.
extern "C" unsigned dos_device_info(unsigned handle);
#pragma aux dos_device_info = \
    "mov ax, 4400h" \
    "int 21h" \
    "sbb ax, ax" \
    "not ax" \
    "and ax, dx" \
    parm [bx] \
    value [ax] \
    modify [dx]

int sys_read(int handle, unsigned char* buf, int size)
{
    return dos_transfer(0x3F00, handle, size, buf);
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    return dos_transfer(0x4000, handle, size, buf);
}

bool sys_is_char_device(int handle)
{
    return (dos_device_info(handle) & 0x80) != 0;
}
