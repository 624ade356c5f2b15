// The three system services for the text streams, from MS-DOS (INT 21h),
// and the two routines the compiler may call on its own. Built for a 386
// in real mode: pointers are offsets within the one 64 KiB segment that a
// .COM program shares for code, data and stack.

#include "../sys.h"

namespace {

unsigned short offset_of(const void* p)
{
    return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

// Read (AH=3Fh) or write (AH=40h) of size bytes at buf on a handle: the
// count moved, or -1 when DOS reports an error through the carry flag.
int transfer(unsigned short ax, int handle, const unsigned char* buf, int size)
{
    unsigned short result;
    bool failed;
    asm volatile("int $0x21"
                 : "=a"(result), "=@ccc"(failed)
                 : "a"(ax), "b"(static_cast<unsigned short>(handle)),
                   "c"(static_cast<unsigned short>(size)), "d"(offset_of(buf))
                 : "memory");
    return failed ? -1 : result;
}

}  // namespace

int sys_read(int handle, unsigned char* buf, int size)
{
    return transfer(0x3F00, handle, buf, size);
}

int sys_write(int handle, const unsigned char* buf, int size)
{
    return transfer(0x4000, handle, buf, size);
}

bool sys_is_char_device(int handle)
{
    unsigned short info;
    bool failed;
    asm volatile("int $0x21"
                 : "=d"(info), "=@ccc"(failed)
                 : "a"(static_cast<unsigned short>(0x4400)), "b"(static_cast<unsigned short>(handle))
                 : "memory");
    return !failed && (info & 0x80) != 0;
}

extern "C" void* memcpy(void* dst, const void* src, unsigned long n)
{
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

extern "C" void* memset(void* dst, int c, unsigned long n)
{
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}
