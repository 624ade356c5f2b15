/* HEXSUF.COM: one segment, the image loaded at 100h behind the PSP, the
   start-up code first, then the .bss, and the stack at the top. */
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /* Nothing runs static constructors here. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

/* Room the stack must have below SP once the .bss is in place. */
__stack_floor = __bss_end + 1024;

ASSERT(SIZEOF(.init_array) == 0, "static constructors would not be run")
ASSERT(__stack_floor <= 0xFFF0, "the image, .bss and stack do not fit in 64 KiB")
