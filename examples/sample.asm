; A few lines of 8086 assembly in the old prefix notation.
org #100
start:  mov ah,#09
        mov dx,msg
        int #21
        mov ax,#4C00 ; terminate
        int #21
mask    dw #00ff, #FFFF, ##7
msg     db 'hex #1F is 0x1F is 1FH',13,10,'$'
