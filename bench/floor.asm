; FLOOR.COM: copies standard input to standard output in 512-byte blocks
; and does nothing else: the cost of the reads and writes alone.
        cpu 8086
        org 100h
start:
        mov dx, buf
again:  mov ah, 3Fh
        xor bx, bx
        mov cx, 512
        int 21h
        jc done
        or ax, ax
        jz done
        mov cx, ax
        mov ah, 40h
        mov bx, 1
        int 21h
        jmp again
done:   mov ax, 4CFFh
        int 21h
buf:
