; Start-up of HEXSUF.COM, in 8086 code. DOS loads the image at offset 100h
; of a segment that also holds the PSP, with SP at the top of the memory it
; could give. Code, data and stack share the one segment, in this order:
; the code, the constant data, the data, the .bss, then the stack below SP.

.8086

DGROUP  group _TEXT, CONST, CONST2, _DATA, _BSS

_TEXT   segment word public 'CODE'
_TEXT   ends
CONST   segment word public 'DATA'
CONST   ends
CONST2  segment word public 'DATA'
CONST2  ends
_DATA   segment word public 'DATA'
_DATA   ends
_BSS    segment word public 'BSS'
bss_start label byte
_BSS    ends
; The last segment: its start is the end of the .bss.
BSSEND  segment word public 'BSSEND'
bss_end label byte
BSSEND  ends

stack_size      equ 1024        ; what the filter needs below SP, and more
env_limit       equ 32767       ; the environment block must end within this

        extrn main_ : near
        extrn dos_start_failure_ : near

_TEXT   segment
        assume cs:DGROUP, ds:DGROUP, es:DGROUP, ss:DGROUP
        org 100h
        public start
start:
        cld
        ; Too little memory for the .bss and the stack: say so, status 3.
        mov ax, offset DGROUP:bss_end
        add ax, stack_size
        jc no_room
        cmp sp, ax
        jb no_room
        ; DOS does not clear the memory behind the image.
        mov di, offset DGROUP:bss_start
        mov cx, offset DGROUP:bss_end
        sub cx, di
        xor al, al
        rep stosb
        ; The environment block, a run of NUL-terminated strings ended by
        ; one more NUL, must end within its first env_limit bytes.
        mov es, word ptr ds:[2Ch]
        xor di, di
        mov cx, env_limit
        xor ah, ah              ; as if a NUL came before the first byte
next:   mov al, es:[di]
        inc di
        or al, al
        jnz not_end
        or ah, ah
        jz env_ends
not_end:
        mov ah, al
        loop next
        push ds
        pop es
no_room:
        call dos_start_failure_
        jmp exit
env_ends:
        push ds
        pop es
        call main_
exit:
        mov ah, 4Ch             ; end with the status in AL
        int 21h
_TEXT   ends

        end start
