; HEXSUF.COM: copies standard input to standard output, rewriting "#1F" as
; "01FH", under DOS text-stream rules: every CR is dropped on the way in,
; the first Ctrl-Z ends the input, and LF goes out as CR LF. 8086 only.
; Assemble with  nasm -f bin -o HEXSUF.COM hexsuf.asm
;
; A .COM program has one segment for everything, so SS = DS = ES = CS
; throughout, and [bp] (which goes through SS) reaches the same bytes as
; [si]. DOS loads the image at 100h behind its PSP, gives the program a
; memory block from the PSP to the segment at PSP:2, and sets SP, not
; always inside that block. The layout, in the symbols defined at the end
; of this file (the build's HEXSUF.MAP gives their values):
;
;   0              PSP           256 bytes, from DOS
;   100h           code, then the messages: the image, padded to 16 bytes
;                                (some loaders size the block from the
;                                image rounded down)
;   digits         256 bytes: 1 for a hex digit, 2 for LF, CR and Ctrl-Z,
;                  else 0; starts a page
;   open           state_size bytes: what the loop keeps between passes
;   in_buf         buffer_size bytes, and 2 for the planted CR and NUL
;   out_buf        3 x buffer_size bytes, to ring_end, where output goes
;                  on from out_buf; then buffer_size + 4 bytes for what
;                  a pass writes past ring_end
;   memory_end     the end of what the program writes but its stack
;                  ...
;   SP             at least stack_size above memory_end, and inside the
;                  block, or the program does not start
;
; The layout of this file: the start-up (memory and environment checks,
; the digit table, how output is buffered), the loop over passes, the pass
; itself (plain text, then numbers), and the reads, writes and reports.
;
; Input is read 512 bytes at a time. A pass converts what one read
; brought, or less when the output nears ring_end: it takes at most one
; input byte per byte of room left before ring_end, writes at most two per
; byte (and an H for a number that was open), and stops at a CR planted
; where it must end, so that the inner loops need not count. Output leaves
; in writes of 512 bytes, after the pass that filled them and so before
; the next read, and the rest at the end; to a character device other
; than NUL it leaves a byte at a time, as it is made. The output buffer is
; a ring of three blocks: what a pass wrote past ring_end moves to its
; start once the block before it is written. So a pass ends early only
; once in three blocks of output, and few bytes move.
;
; A failed read ends the input, and a failed write loses its bytes, but
; the run goes on to the end of the input. Output to a file is then
; committed, so that what DOS still holds of it is written out and a
; failure there is seen. The program then says what was lost in one line
; on standard error for each stream and ends with status 1. Every other
; run ends with 255, and one that cannot start with 3.

        cpu 8086
        org 100h
%ifdef MAP
        [map symbols MAP]       ; where things are, for the tests
%endif

buffer_size     equ 512
CR              equ 0Dh
LF              equ 0Ah
CTRL_Z          equ 1Ah         ; ends the input
HASH            equ '#'         ; starts a number
; The stack below memory_end: the program's own use is 30 bytes at the
; deepest, in the report of a failure, counting the 6 bytes that each
; INT 21h itself pushes (measured by the tests' DOS host). The rest is for
; what the program does not see: MS-DOS saves the caller's registers, 18
; bytes, on the caller's stack, and a hardware interrupt pushes its frame
; and what its handler saves; the tests hold the program to leaving at
; least 256 bytes for them.
stack_size      equ 512
env_limit       equ 32767       ; the environment block must end within this

status_good     equ 255         ; how a run ends, its ERRORLEVEL: nothing lost
status_lost     equ 1           ; output lost or input unreadable, and said so
status_cannot_start equ 3       ; too little memory, or too large an environment

psp_memory_top  equ 02h         ; word: the first segment past the program's memory block
psp_environment equ 2Ch         ; word: the segment of the environment block

dos_print       equ 09h         ; INT 21h functions, in AH: DOS 1 has this one
dos_version     equ 30h         ; and this, which it answers with AL 0
dos_close       equ 3Eh
dos_read        equ 3Fh
dos_write       equ 40h
dos_ioctl_info  equ 4400h       ; in AX: the device information word of handle BX, in DX
dos_exit        equ 4Ch
dos_last_error  equ 59h         ; DOS 3 and later: the cause of the last failure

device_bit      equ 80h         ; in the device information word: a character device
null_bit        equ 04h         ; and, for a character device, NUL

first_handle_dos equ 2          ; the major version that has the handle calls
disk_full_error equ 39          ; what a write to a file that moves nothing means
write_fault_error equ 29        ; and to a device: it has failed

; What the digit table holds for a byte.
digit_mark      equ 1           ; a hex digit
control_mark    equ 2           ; LF, CR and Ctrl-Z: they end a number, but are not copied as they are
; Each byte that can stop plain text (HASH, LF, CR, Ctrl-Z) is at most HASH
; and has one of these bits set; tab and space have neither.
stop_bits       equ 06h
%if digit_mark != 1 || control_mark != 2    ; the start-up makes them by counting up from 0
%error "the digit table's marks are made as 1 and 2"
%endif
%if LF > HASH || CR > HASH || CTRL_Z > HASH || (HASH & stop_bits) == 0 || (LF & stop_bits) == 0 || (CR & stop_bits) == 0 || (CTRL_Z & stop_bits) == 0 || (9 & stop_bits) != 0 || (' ' & stop_bits) != 0
%error "the bytes that stop plain text are not told apart by stop_bits"
%endif

; What `open` holds while a number is open: the pass compares it with DH,
; which holds digit_mark for the digit table, and so saves a register.
number_open     equ digit_mark

stdin           equ 0           ; DOS's handles
stdout          equ 1
stderr          equ 2

failed_read     equ 1           ; bits of the byte `failed`
failed_write    equ 2

start:
        cld
        ; DOS 1 has none of the handle calls (old_dos).
        mov ah, dos_version     ; AL the major version, 0 before DOS 2; changes BX, CX
        int 21h
        cmp al, first_handle_dos
        jb old_dos
        mov bp, ax              ; kept in BP, which the start-up leaves alone
        ; SP must lie inside the memory block before anything is pushed:
        ; DOSBox, for one, sets FFFEh whatever the block's size, and SP 0
        ; is the top of the segment, 10000h, which is why SP less one is
        ; what is compared.
        mov ax, [psp_memory_top]
        mov bx, cs
        sub ax, bx              ; the block's size in paragraphs
        cmp ax, 1000h
        jae .whole_segment
        mov cl, 4
        shl ax, cl              ; in bytes
        mov dx, sp
        dec dx
        cmp dx, ax
        jb .whole_segment
        xchg sp, ax             ; SP at the block's end
.whole_segment:
        mov ax, sp
        dec ax
        cmp ax, memory_end + stack_size - 1
        jb cannot_start
        ; The environment block, strings that each end in a NUL and then
        ; one more NUL, must end within its first env_limit bytes.
        mov es, [psp_environment]
        xor di, di
        mov cx, env_limit
        xor ah, ah              ; as if a NUL came before the first byte
.env:   mov al, [es:di]
        inc di
        or al, al
        jnz .env_on
        or ah, ah
        jz env_ends
.env_on:
        mov ah, al
        loop .env
cannot_start:
        mov si, abnormal
        call say
        mov al, status_cannot_start
        jmp exit

env_ends:
        push ds
        pop es
        ; The digit table and the state, which start at 0: DOS does not
        ; clear the memory behind the image.
        mov di, digits
        mov cx, (256 + state_size) / 2
        xor ax, ax
        rep stosw
        inc ax                  ; AL digit_mark
        mov di, digits + '0'
        mov cl, 10
        rep stosb
        mov di, digits + 'A'
        mov cl, 6
.letters:
        mov [di + 'a' - 'A'], al
        stosb
        loop .letters
        inc ax                  ; AL control_mark
        mov [digits + LF], al
        mov [digits + CR], al
        mov [digits + CTRL_Z], al
        ; DOS 3 and later keep the cause of a failure: the version, asked
        ; for at the start.
        xchg bp, ax
        mov [dos_major], al
        ; What standard output is: a character device gets each byte as
        ; it is made, but for NUL, where nobody sees when bytes arrive; a
        ; file is closed and checked at the end. A handle that cannot be
        ; asked is taken for NUL, neither.
        mov ax, dos_ioctl_info
        mov bx, stdout
        int 21h
        mov al, device_bit | null_bit
        jc .kind
        and al, dl
.kind:  mov [output], al
        mov si, in_buf
        mov di, out_buf
        mov [out_start], di

; The loop over passes. Between passes SI is the next input byte, up to
; in_end, and DI the next output byte: less than 512 past out_start, the
; first byte not yet written, and below ring_end.
next_pass:
        cmp si, [in_end]
        jb .convert
        call refill
        jz end_of_input
.convert:
        ; The pass ends at SI plus the room left before ring_end, or at
        ; the end of the data, whichever comes first. Plant a CR there,
        ; with a NUL after it so that it never looks like half of a CR LF.
        mov bp, ring_end
        sub bp, di
        add bp, si
        cmp bp, [in_end]
        jbe .end_set
        mov bp, [in_end]
.end_set:
        push word [bp]
        mov word [bp], CR       ; and a NUL
        mov dx, digit_mark << 8 | HASH
        mov cl, stop_bits
        mov bh, digits >> 8
        cmp [open], dh          ; DH is digit_mark, which is number_open too
        jne text
        jmp number

; The pass returns here with SI at the planted CR or at a Ctrl-Z.
pass_done:
        pop word [bp]
        call put_bytewise
        mov ax, di
        sub ax, [out_start]
        cmp ax, buffer_size
        jb .kept
        call flush_full
.kept:
        cmp si, bp
        je next_pass            ; else a Ctrl-Z, which ends the input

; The input has ended: an open number gets its H, the rest of the output
; is written and a file closed, and what was lost is said. AL carries the
; status to the exit: status_good, or status_lost once report has said what
; was lost.
end_of_input:
        cmp byte [open], 0
        je .closed
        mov al, 'H'
        stosb
.closed:
        call put_bytewise
        mov dx, [out_start]
        mov cx, di
        sub cx, dx
        call write
        test byte [output], device_bit
        jnz .say
        call commit_output
.say:   ; Say what was lost, if anything.
        mov al, status_good
        test byte [failed], failed_read
        jz .read_ok
        mov cx, [read_error]
        mov si, cannot_read
        call report
.read_ok:
        test byte [failed], failed_write
        jz exit
        mov cx, [write_error]
        mov si, cannot_write
        call report
exit:                           ; AL the status
        mov ah, dos_exit
        int 21h

; The pass. Its registers, from entry to exit:
;   SI  the next input byte       DI  the next output byte
;   BP  where the pass ends: the planted CR
;   BH  the page of the digit table, BL the byte looked up in it
;   DL  HASH: plain text is every byte above it, and most below it
;   DH  digit_mark, which the digit table holds for a hex digit; it holds
;       control_mark for LF, CR and Ctrl-Z, and 0 for every other byte
;   CL  stop_bits: a byte at most HASH with neither bit set is plain
;   AX  the byte or two at hand
;
; Plain text goes a word at a time. Every byte that can stop it (HASH, LF,
; CR, Ctrl-Z) is at most HASH, so one compare that falls through settles a
; byte. Each of those four has a bit of stop_bits set, and tab and space
; have neither, so below HASH one test settles the commonest bytes.
; A tab or a space leaves the loop but goes back into it without a jump:
; text_low_al falls into the loop itself, text_low_ah into a copy of it,
; and so does a CR LF. Each jump that is not taken costs the 8086 and the
; 8088 far less than one that is, which empties the prefetch queue.
%macro plain_words 1            ; the loop's body, %1 words
%rep %1
        lodsw
        cmp al, dl
        jbe text_low_al
        cmp ah, dl
        jbe text_low_ah
        stosw
%endrep
%endmacro

%macro digit_pair 0             ; AX two bytes of a number: stored if both are digits
        mov bl, al
        cmp [bx], dh
        jne number_end_al
        mov bl, ah
        cmp [bx], dh
        jne number_end_ah
        stosw
%endmacro

%macro put_h_crlf 0             ; the H that ends a number, and CR LF
        mov al, 'H'
        stosb
        mov ax, LF << 8 | CR
        stosw
%endmacro

; The 8086 fetches code a word at a time from even addresses: the loops'
; jump targets sit best where this puts them (bench/dos counts it).
        align 2
text_low_al.other:              ; AL stops the text but is no CR before an LF; SI past AH
        dec si                  ; AH is read again later
        cmp al, dl
        je hash
        cmp al, LF
        jne .not_lf
        inc si
        mov al, CR              ; CR LF, then AH
        stosb
        mov al, LF
        jmp text_low_al.plain
.not_lf:
        cmp al, CR
        je .bare_cr
        cmp al, CTRL_Z
        jne .plain_one
        dec si
        jmp leave_text
.plain_one:
        stosb
        jmp text
.bare_cr:                       ; SI past it: dropped, unless it is the planted CR
        dec si
        cmp si, bp
        je leave_text
        inc si
        jmp text

text_low_al.stop:               ; AL may stop the text, AH the byte after it; SI past AH
        cmp ax, LF << 8 | CR    ; CR LF goes out as it is
        jne text_low_al.other
        stosw
        plain_words 1
        jmp text

text_low_al:                    ; AL at most HASH, AH not looked at; SI past AH
        test al, cl
        jnz .stop
.plain: cmp ah, dl
        jbe text_low_ah
        stosw
text:
        plain_words 3
        jmp text

text_low_ah:                    ; AL plain, AH at most HASH; SI past AH
        test ah, cl
        jnz .stop
        stosw
        plain_words 3
        jmp text
.stop:  cmp ah, CR
        jne .other
        stosb
        lodsb                   ; CR LF goes out as it is
        cmp al, LF
        jne .bare_cr
        xchg al, ah
        stosw
        plain_words 1
        jmp text
.bare_cr:
        dec si
        jmp text_low_al.other.bare_cr
.other: stosb                   ; AH LF, HASH, Ctrl-Z or another stop
        cmp ah, dl
        je hash
        cmp ah, LF
        jne .not_lf
        mov ax, LF << 8 | CR
        stosw
        jmp text
.not_lf:
        mov al, ah
        cmp al, CTRL_Z
        je .ctrl_z
        stosb
        jmp text
.ctrl_z:
        dec si
leave_text:
        mov byte [open], 0
        jmp pass_done

; A number: '0' for the '#', then its digits two at a time, then 'H' and
; the byte that ended it, as it is. In a table of numbers the next one
; often starts right after a comma: that word is looked for at once, and
; loops without a look in the digit table. A number at a line's end goes
; out with its H CR LF without another jump.
number_plain:                   ; AL plain and ended the number, AH the byte after it; SI past AH
        cmp ah, dl
        je hash_comma
        mov ah, al
        mov al, 'H'
        stosw
        dec si
        jmp text
        align 2                 ; as for the text's jump targets
hash_comma:                     ; AL plain and ended a number, a '#' after it; SI past the '#'
        mov ah, al
        mov al, 'H'
        stosw
hash:                           ; SI past a '#'
        mov al, '0'
        stosb
number:
        lodsw
        digit_pair
        lodsw
        cmp ax, HASH << 8 | ','
        je hash_comma
        digit_pair
        jmp number

number_end_al:                  ; AL ended the number, AH is the byte after it; SI past AH
        jbe number_plain        ; the digit table's compare: else LF, CR or Ctrl-Z
        cmp ax, LF << 8 | CR
        jne number_control.other
        put_h_crlf
        jmp text

number_end_ah:                  ; AL a digit, AH ended the number; SI past AH
        stosb
        mov al, ah
        ja .control             ; as at number_end_al
        mov ah, al
        mov al, 'H'
        stosw
        cmp [si], dl
        jne .text
        inc si
        jmp hash
.text:  jmp text
.control:
        mov ah, [si]            ; the byte after, as number_end_al has it: at most
        inc si                  ; the NUL planted after the pass's end
number_control:                 ; AL LF, CR or Ctrl-Z, AH the byte after it; SI past AH
        cmp ax, LF << 8 | CR
        jne .other
        put_h_crlf
        jmp text
.other: cmp al, LF
        jne .not_lf
        dec si
        put_h_crlf
        jmp text
.not_lf:
        cmp al, CR
        jne .ctrl_z
        dec si                  ; a bare CR is dropped, and the number goes on
        dec si
        cmp si, bp
        je leave_number
        inc si
        jmp number
.ctrl_z:
        dec si
        dec si
leave_number:
        mov byte [open], number_open
        jmp pass_done

; Reads the next buffer: SI at its start, in_end past its data, and ZF
; set when the input has ended, at the end of the data or a failed read.
; A read fails when DOS sets the carry flag, whatever code it gives.
; Changes AX, BX, CX, DX.
refill:
        mov ah, dos_read
        xor bx, bx              ; stdin
        mov cx, buffer_size
        mov dx, in_buf
        mov si, dx
        int 21h
        jnc .read
        call cause
        mov [read_error], ax
        or byte [failed], failed_read
        xor ax, ax
.read:  add ax, dx
        mov [in_end], ax
        cmp ax, dx
        ret

; Writes out the output as it is made when it goes to a character device,
; a byte a write, and then starts the buffer afresh (DI at out_buf, where
; out_start stays for a device). Changes AX, BX, CX, DX, and DI only then.
put_bytewise:
        cmp byte [output], device_bit
        jne .done
        mov dx, out_buf
.byte:  cmp dx, di
        jae .all
        mov cx, 1
        push dx
        call write
        pop dx
        inc dx
        jmp .byte
.all:   mov di, out_buf
.done:  ret

; Writes the output from out_start 512 bytes at a time, as if each byte
; had been put alone, and moves out_start past what it wrote. At ring_end
; it goes on from out_buf, where what a pass wrote past ring_end moves,
; DI behind it. Changes AX, BX, CX, DX, and DI at ring_end.
flush_full:
        mov dx, [out_start]
.block: push dx
        mov cx, buffer_size
        call write
        pop dx
        add dx, buffer_size
        cmp dx, ring_end
        jne .next
        push si
        mov si, dx
        mov ax, di
        sub ax, si
        mov cx, ax
        inc cx
        shr cx, 1
        mov di, out_buf
        rep movsw
        pop si
        mov dx, out_buf
        mov di, dx
        add di, ax
.next:  mov ax, di
        sub ax, dx
        cmp ax, buffer_size
        jae .block
        mov [out_start], dx
        ret

; Writes CX bytes from DX to standard output, going on after a short
; write. Bytes that cannot be written are lost, and the first failure is
; kept for the report: its cause when DOS sets the carry flag (whatever
; the code, 0 included); for a write that moves nothing, disk_full_error,
; which is how DOS says the disk is full, or on a device
; write_fault_error, for a printer that takes nothing has failed. After a
; failure nothing more is written: DOS would ask the user again for every write
; (a printer out of paper, a write-protected disk), and a later write
; that went through would leave a hole in the output.
; Changes AX, BX, CX, DX.
write:
        test byte [failed], failed_write
        jnz write_done
.more:  jcxz write_done
        mov bx, stdout
        mov ah, dos_write
        int 21h
        jc .failed
        add dx, ax
        sub cx, ax
        or ax, ax
        jnz .more
        mov ax, disk_full_error
        test byte [output], device_bit
        jz write_failed
        mov al, write_fault_error
        jmp write_failed
.failed:
        call cause
write_failed:                   ; AX: the error code
        test byte [failed], failed_write
        jnz write_done
        or byte [failed], failed_write
        mov [write_error], ax
write_done:
        ret

; Closes standard output, a file, so that DOS writes out what it still
; holds of it, and takes a failure there for a failed write. Closing is a
; commit on every DOS from 2.0, where the handle's file stays open for
; others.
; Changes AX, BX, CX, DX.
commit_output:
        mov ah, dos_close
        mov bx, stdout
        int 21h
        jnc write_done
        call cause
        jmp write_failed

; AX the error code of the DOS call that has just failed. Gives in AX its
; cause, which DOS 3 and later keep: the code is often only what the
; critical error was turned into (access denied for a write-protected
; disk). DOS 2 has only the code. Changes nothing else.
cause:
        cmp byte [dos_major], 3
        jb .done
        push bx
        push cx
        push dx
        push si
        push di
        push bp
        push ds
        push es
        mov ah, dos_last_error
        xor bx, bx              ; BX 0, as the call wants
        int 21h                 ; AX the cause; changes BX, CX, DX, SI, DI, BP, DS, ES
        pop es
        pop ds
        pop bp
        pop di
        pop si
        pop dx
        pop cx
        pop bx
.done:  ret

; Writes "hexsuf: cannot ", the line at SI and the reason for error CX
; on standard error, and sets AL, the status, to status_lost.
; Changes AX, BX, CX, DX, SI.
report:
        push si
        mov si, cannot
        call say
        pop si
        call say
        mov si, reasons
.find:  lodsb                   ; a reason's code, or 0 past the last
        or al, al
        jz .number
        xor ah, ah
        cmp ax, cx
        je .reason
        lodsb                   ; its length: skip it
        add si, ax
        jmp .find
.number:
        mov si, dos_error
        call say
        mov ax, cx              ; the code in decimal
        mov bx, 10
        xor cx, cx
.digit: xor dx, dx
        div bx
        mov dh, dl              ; a one-byte string on the stack: its length, its digit
        add dh, '0'
        mov dl, 1
        push dx
        inc cx
        or ax, ax
        jnz .digit
.put:   mov si, sp
        call say
        pop dx
        loop .put
        jmp .line_end
.reason:
        call say
.line_end:
        mov si, crlf
        call say
        mov al, status_lost
        ret

; Writes the string at SI, whose length is its first byte, on standard
; error. Keeps AX and CX; changes BX, DX, SI.
say:
        push ax
        push cx
        lodsb
        mov cl, al
        xor ch, ch
        mov dx, si
        mov bx, stderr
        mov ah, dos_write
        int 21h
        pop cx
        pop ax
        ret

; DOS 1: says that this DOS is too old, in the one way it has to print,
; and ends the DOS 1 way, with CS at the PSP, as a .COM program's is.
old_dos:
        mov dx, incorrect_dos
        mov ah, dos_print
        int 21h
        int 20h

code_end:                       ; what follows is data, not instructions

%macro string 2+
%1:     db %%end - %%start
%%start: db %2
%%end:
%endmacro

string abnormal,        "Abnormal program termination", CR, LF
incorrect_dos:  db "Incorrect DOS version", CR, LF, "$"
string cannot,          "hexsuf: cannot "
string cannot_read,     "read standard input: "
string cannot_write,    "write standard output: "
string dos_error,       "DOS error "
string crlf,            CR, LF

; The causes a user meets, in words: each DOS error code (never 0), then
; its words as a string; a 0 ends the table. Every other code is said by
; its number. The critical errors (19 to 34) are in the words of the
; prompt that asked the user first, Abort, Retry, Fail: the code is the
; critical error's number and 19.
%macro reason 2
        db %1
        string %%words, %2
%endmacro
reasons:
        reason 5, "access denied"
        reason 6, "invalid handle"
        reason 19, "write-protected disk"
        reason 20, "unknown unit"
        reason 21, "device not ready"
        reason 22, "unknown command"
        reason 23, "data error"
        reason 24, "bad request length"
        reason 25, "seek error"
        reason 26, "unknown media type"
        reason 27, "sector not found"
        reason 28, "printer out of paper"
        reason write_fault_error, "write fault"
        reason 30, "read fault"
        reason 31, "general failure"
        reason 32, "file in use by another process"
        reason 33, "file locked by another process"
        reason 34, "invalid disk change"
        reason disk_full_error, "disk full"
        reason 83, "failed at the prompt"
        db 0

        align 16, db 0          ; a loader that rounds the image down loses nothing
image_end:

digits          equ (image_end - $$ + 100h + 255) & ~255
open            equ digits + 256        ; byte: number_open if a number is open at the end of the pass, else 0
output          equ open + 1            ; byte: device_bit and null_bit of standard output
in_end          equ open + 2            ; word: past the data in in_buf, 0 before the first read
read_error      equ open + 4            ; word: DOS's error code for the first failed read
write_error     equ open + 6            ; word: the same for a write, or disk_full_error
out_start       equ open + 8            ; word: the first byte in out_buf not yet written
failed          equ open + 10           ; byte: failed_read, failed_write, or both
dos_major       equ open + 11           ; byte: DOS's major version, 0 before DOS 2
state_size      equ 12                  ; so that the buffers start at even offsets
in_buf          equ open + state_size
out_buf         equ in_buf + buffer_size + 2
ring_end        equ out_buf + 3 * buffer_size   ; where output goes on from out_buf
memory_end      equ ring_end + buffer_size + 4  ; what a pass may write past ring_end

%if memory_end + stack_size > 0FFFEh
%error "the program does not fit in its segment"
%endif
