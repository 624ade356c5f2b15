; BIGENV.COM SIZE: runs HEXSUF.COM with an environment block of SIZE bytes
; (one string "X=aaa...", its NUL, and the NUL that ends the block), with
; this program's own standard handles, and ends with HEXSUF.COM's exit
; status; or with 100 plus DOS's error code when DOS refuses to run it.
        cpu 8086
        org 100h
start:
        mov sp, stack_top
        ; The size, in decimal, from the command tail.
        mov si, 81h
        xor cx, cx
digits: lodsb
        cmp al, ' '
        je digits
        sub al, '0'
        jb parsed
        cmp al, 9
        ja parsed
        mov bl, al
        xor bh, bh
        mov ax, 10
        mul cx
        add ax, bx
        mov cx, ax
        jmp digits
parsed:
        ; Keep only this program's own memory, then take the block.
        mov bx, 64              ; 1 KiB, the stack included
        mov ah, 4Ah
        int 21h
        mov bx, cx
        add bx, 15
        rcr bx, 1
        shr bx, 1
        shr bx, 1
        shr bx, 1
        mov ah, 48h
        int 21h
        jc refused
        mov [env_seg], ax
        mov es, ax
        xor di, di
        mov ax, 'X='
        stosw
        sub cx, 4
        mov al, 'a'
        rep stosb
        xor ax, ax
        stosw
        ; Run it.
        push ds
        pop es
        mov [tail + 2], ds
        mov [fcb1 + 2], ds
        mov [fcb2 + 2], ds
        mov dx, program
        mov bx, params
        mov ax, 4B00h
        int 21h
        mov bx, cs
        mov ds, bx
        mov es, bx
        mov ss, bx
        mov sp, stack_top
        jc refused
        mov ah, 4Dh
        int 21h
        jmp finish
refused:
        add al, 100
finish: mov ah, 4Ch
        int 21h

program db "HEXSUF.COM", 0
params:
env_seg dw 0
tail    dw 80h, 0
fcb1    dw 5Ch, 0
fcb2    dw 6Ch, 0
        times 256 db 0
stack_top:
