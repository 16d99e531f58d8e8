# NOTREADY.COM: a resident stand-in for a drive that DOS cannot read. An open (INT 21h 3Dh) of a
# path on its drive, or on the current drive when that is its drive and the path names none,
# meets DOS's critical error as on a drive that is not ready: INT 24h with AH = 3Ch (reading a
# directory; Fail, Retry and Ignore allowed), AL = the drive (0 = A:), DI = 2 (not ready) and
# BP:SI a device header. The open then fails with error 83 (failed by INT 24h), whatever the
# answer. With SWAP the drive is instead the second letter of a PC's one floppy drive: IOCTL
# 440Eh says that the drive was last used as the other letter, so that DOS would ask the local
# console to swap diskettes; an open still reaching it is counted and fails. With BREAK it plays
# no drive but a break: the first key test (function 0Bh) ends the program there, as a DOS whose
# break handling takes a Ctrl-C at that test does, with errorlevel 0.
#   NOTREADY d: [SWAP]   load it for drive d:
#   NOTREADY BREAK       load it for a break at the first key test
#   NOTREADY DUMP=FILE   write the loaded copy's log and the vector table as it is now to FILE
# The log (read by notready.py): "NRDY", the INT 24h vector at load, the counts of opens on the
# drive, of critical errors, of INT 24h vectors set (function 25h) and of programs ended by the
# break, the vector table as the
# load left it, then for each error the INT 24h vector that took it and its answer, and each
# vector set.
.include "com.inc"
start:
  jmp init

.set PRIVATE_CHECK, 0xC701  # INT 2Fh: AL=FFh, CX="NR", ES:BX = the block
.set SIGNATURE, 0x524E      # "NR"
.set MOST, 16               # errors and sets logged; later ones are counted only

old21: .long 0
old2f: .long 0
drive: .byte 0xFF           # 0 = A:; none for a break
swap: .byte 0
break: .byte 0

# A block device's header, as BP:SI points to one for a disk's critical error.
device_header:
  .long -1
  .word 0x0000, 0, 0
  .byte 1
  .skip 7

block:
  .ascii "NRDY"
b_load: .long 0
b_opens: .word 0
b_errors: .word 0
b_sets: .word 0
b_ended: .word 0
b_vectors: .skip 1024
b_error_log: .skip MOST * 6  # the handler's vector (offset, segment), its answer, 0
b_set_log: .skip MOST * 4   # the vector set (offset, segment)
.set BLOCK_SIZE, . - block

int21:
  cmp ah, 0x3D
  je open
  cmp ax, 0x2524
  je set_24
  cmp ax, 0x440E
  je drive_map
  cmp ah, 0x0B
  je key_test
chain21:
  jmp dword ptr cs:[old21]

set_24:
  push bx
  mov bx, cs:[b_sets]
  inc word ptr cs:[b_sets]
  cmp bx, MOST
  jae 1f
  shl bx, 2
  mov cs:[b_set_log + bx], dx
  mov cs:[b_set_log + bx + 2], ds
1:
  pop bx
  jmp chain21

key_test:
  cmp byte ptr cs:[break], 0
  je chain21
  mov byte ptr cs:[break], 0
  inc word ptr cs:[b_ended]
  mov ax, 0x4C00
  jmp chain21

drive_map:
  cmp byte ptr cs:[swap], 0
  je chain21
  push ax
  call drive_of_bl
  cmp al, cs:[drive]
  pop ax
  jne chain21
  mov al, cs:[drive]    # last used as the letter before it: A: for B:
  clc
  sti
  retf 2                # the flags as set here, not the caller's

# AL = the drive (0 = A:) that BL names in IOCTL's numbering (0 = the current one).
drive_of_bl:
  mov al, bl
  dec al
  jns 1f
  mov ah, 0x19
  pushf
  call dword ptr cs:[old21]
1:
  ret

open:
  push ax
  push bx
  mov bx, dx
  mov al, [bx]
  cmp byte ptr [bx + 1], ':'
  jne 1f
  or al, 0x20
  sub al, 'a'
  jmp 2f
1:
  mov ah, 0x19
  pushf
  call dword ptr cs:[old21]
2:
  cmp al, cs:[drive]
  pop bx
  pop ax
  jne chain21
  inc word ptr cs:[b_opens]
  cmp byte ptr cs:[swap], 0
  jne failed
  push ax
  push bx
  push si
  push di
  push bp
  push ds
  push es
  xor ax, ax
  mov ds, ax
  mov bx, cs:[b_errors]
  inc word ptr cs:[b_errors]
  cmp bx, MOST
  jae 3f
  imul bx, bx, 6
  mov ax, ds:[0x24 * 4]
  mov cs:[b_error_log + bx], ax
  mov ax, ds:[0x24 * 4 + 2]
  mov cs:[b_error_log + bx + 2], ax
3:
  mov ah, 0x3C
  mov al, cs:[drive]
  mov di, 2
  push cs
  pop bp
  mov si, offset device_header
  int 0x24
  cmp bx, MOST
  jae 4f
  mov cs:[b_error_log + bx + 4], al
4:
  pop es
  pop ds
  pop bp
  pop di
  pop si
  pop bx
  pop ax
failed:
  mov ax, 83
  stc
  sti
  retf 2

int2f:
  cmp ax, PRIVATE_CHECK
  jne 1f
  mov al, 0xFF
  mov cx, SIGNATURE
  push cs
  pop es
  mov bx, offset block
  iret
1:
  jmp dword ptr cs:[old2f]

# ---- The transient part. ----

init:
  cld
  mov ax, PRIVATE_CHECK
  xor cx, cx
  int 0x2F
  cmp al, 0xFF
  jne 1f
  cmp cx, SIGNATURE
  je loaded
1:
  mov si, 0x81
  call skip_blanks
  cmp word ptr [si], 'B' | 'R' << 8
  jne 3f
  mov byte ptr [break], 1
  jmp 2f
3:
  mov al, [si]
  or al, 0x20
  sub al, 'a'
  cmp al, 25
  ja usage
  cmp byte ptr [si + 1], ':'
  jne usage
  mov [drive], al
  add si, 2
  call skip_blanks
  mov al, [si]
  and al, 0xDF
  cmp al, 'S'
  jne 2f
  mov byte ptr [swap], 1
2:
  mov ax, 0x3524
  int 0x21
  mov [b_load], bx
  mov [b_load + 2], es
  mov ax, 0x3521
  int 0x21
  mov [old21], bx
  mov [old21 + 2], es
  mov ax, 0x352F
  int 0x21
  mov [old2f], bx
  mov [old2f + 2], es
  mov ax, 0x2521
  mov dx, offset int21
  int 0x21
  mov ax, 0x252F
  mov dx, offset int2f
  int 0x21
  push ds
  xor si, si
  mov ds, si
  push cs
  pop es
  mov di, offset b_vectors
  mov cx, 512
  rep movsw
  pop ds
  mov dx, offset said_loaded
  mov ah, 0x09
  int 0x21
  mov ax, 0x3100
  mov dx, offset init + 15  # paragraphs from the PSP, which lies at offset 0
  shr dx, 4
  int 0x21

# Already loaded, at ES:BX: DUMP=FILE writes its block and the vector table to FILE.
loaded:
  mov si, 0x81
  call skip_blanks
  cmp word ptr [si], 'D' | 'U' << 8
  jne usage
  cmp word ptr [si + 2], 'M' | 'P' << 8
  jne usage
  cmp byte ptr [si + 4], '='
  jne usage
  add si, 5
  mov dx, si
1:
  cmp byte ptr [si], ' '
  jbe 2f
  inc si
  jmp 1b
2:
  mov byte ptr [si], 0
  push es
  push bx
  mov ah, 0x3C
  xor cx, cx
  int 0x21
  pop dx
  pop ds
  jc dump_failed
  mov bx, ax
  mov cx, BLOCK_SIZE
  mov ah, 0x40
  int 0x21
  xor dx, dx
  mov ds, dx
  mov cx, 1024
  mov ah, 0x40
  int 0x21
  push cs
  pop ds
  mov ah, 0x3E
  int 0x21
  int 0x20
dump_failed:
  push cs
  pop ds
usage:
  mov dx, offset said_usage
  mov ah, 0x09
  int 0x21
  mov ax, 0x4C01
  int 0x21

skip_blanks:
  cmp byte ptr [si], ' '
  jne 1f
  inc si
  jmp skip_blanks
1:
  ret

said_loaded: .ascii "NOTREADY loaded\r\n$"
said_usage: .ascii "usage: NOTREADY d: [SWAP] | BREAK | DUMP=FILE\r\n$"
