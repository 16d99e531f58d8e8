# HOLE.COM N PROGRAM [ARGUMENTS]: runs PROGRAM in a free block of exactly N paragraphs that lies
# right below another program's block, as a host that leaves a door a small hole does, then
# writes HOLE.TXT:
#   status S                      the program's exit status (function 4Dh)
#   chain intact|broken           whether the memory-block headers still lead from the first
#                                 to the last one
#   neighbour unchanged           whether the next block (its header and its first 64 KiB,
#   neighbour changed C from L to H  filled with a pattern before) is as it was, or how many
#                                 bytes of it changed, the lowest and highest offset among them
#                                 (from the block's header)
# or "exec failed E" when DOS does not start the program. The program's standard handles are
# HOLE.COM's own. Memory, low to high: HOLE.COM, a free block of SPARE paragraphs (the program's
# environment and what else it asks DOS for), a kept paragraph that stops DOS from merging the
# two free blocks, the hole, and the neighbour, which takes all the rest. (Free paragraphs below
# HOLE.COM, if any, are taken and kept, so that nothing but the spare block lies below the hole.)
.include "com.inc"
.include "parent.inc"
.set SPARE, 0x180               # 6 KiB: the environment and the sample template's buffer
.set PATTERN, 0xA55A            # what the neighbour's bytes hold before the program runs
start:
  cld
  keep_only_image
  call read_tail
  jc usage
  mov bx, SPARE
  call allocate
  mov spare, ax
  add ax, SPARE + 1              # where the kept paragraph must be
  mov dx, ax
  mov cx, 64
1:
  mov bx, 1                     # first fit: lower free paragraphs are used up first, and kept
  call allocate
  cmp ax, dx
  je 2f
  loop 1b
  jmp setup_failed
2:
  mov bx, hole_size
  call allocate
  mov hole, ax
  mov bx, 0xFFFF                # fails, and says how much is left
  mov ah, 0x48
  int 0x21
  cmp bx, 0x1001
  jb setup_failed
  call allocate
  mov neighbour, ax
  call mark_neighbour
  mov ax, spare
  call release
  mov ax, hole
  call release
  call run_program
  jc exec_failed
  mov ah, 0x4D
  int 0x21
  mov status, al
  call write_report
  mov ax, 0x4C00
  int 0x21

setup_failed:
  mov ax, 0x4C03
  int 0x21

exec_failed:
  mov exec_error, ax
  call write_report
  mov ax, 0x4C00
  int 0x21

# BX paragraphs from DOS; AX the segment. Any refusal ends HOLE.COM: the test is then not run.
allocate:
  mov ah, 0x48
  int 0x21
  jc setup_failed
  ret

# Frees the block at segment AX.
release:
  push es
  mov es, ax
  mov ah, 0x49
  int 0x21
  pop es
  jc setup_failed
  ret

# The command tail: N in decimal, the program's name, the rest as the program's own tail.
read_tail:
  mov si, 0x81
  call skip_blanks
  call read_decimal
  test bx, bx
  jz no_tail
  mov hole_size, bx
  jmp read_child
no_tail:
  stc
  ret

# The neighbour's first 64 KiB get the pattern; its header is kept to compare.
mark_neighbour:
  push es
  mov ax, neighbour
  mov es, ax
  xor di, di
  mov cx, 0x8000
  mov ax, PATTERN
  rep stosw
  mov ax, neighbour
  dec ax
  push ds
  mov ds, ax
  xor si, si
  push cs
  pop es
  mov di, offset neighbour_header
  mov cx, 16
  rep movsb
  pop ds
  pop es
  ret

# EXEC (4B00h) with this tail and HOLE.COM's environment; CF and AX as DOS left them.
run_program:
  exec_block_in_cs
  mov saved_sp, sp
  mov bx, offset exec_block
  mov dx, offset program_name
  mov ax, 0x4B00
  int 0x21
  cli                           # a DOS may not keep SS:SP over EXEC; MOV keeps the flags
  mov bx, cs
  mov ss, bx
  mov sp, cs:saved_sp
  sti
  mov ds, bx
  mov es, bx
  ret

# 'M' headers, each leading to the next, up to a 'Z'.
chain_intact:
  push es
  mov ah, 0x52
  int 0x21
  mov ax, es:[bx - 2]
  mov cx, 4096
1:
  mov es, ax
  cmp byte ptr es:[0], 'Z'
  je 2f
  cmp byte ptr es:[0], 'M'
  jne 3f
  add ax, es:[3]
  inc ax
  loop 1b
3:
  pop es
  clc
  ret
2:
  pop es
  stc
  ret

# EAX = bytes of the neighbour's header and first 64 KiB that are not as they were; the lowest
# and highest of their offsets (the header's first byte is 0) in first_change and last_change.
count_changes:
  push es
  push di
  push si
  xor edx, edx
  mov dword ptr first_change, 0xFFFFFFFF
  mov dword ptr last_change, 0
  mov ax, neighbour
  dec ax
  mov es, ax
  xor di, di
  mov si, offset neighbour_header
1:
  mov al, es:[di]
  cmp al, [si]
  je 2f
  movzx eax, di
  call note_change
2:
  inc di
  inc si
  cmp di, 16
  jb 1b
  mov ax, neighbour
  mov es, ax
  xor di, di
3:
  mov ax, di
  and ax, 1
  mov al, PATTERN & 0xFF
  jz 4f
  mov al, PATTERN >> 8
4:
  cmp es:[di], al
  je 5f
  movzx eax, di
  add eax, 16
  call note_change
5:
  inc di
  jnz 3b
  mov eax, edx
  pop si
  pop di
  pop es
  ret

# One more changed byte, at offset EAX.
note_change:
  inc edx
  cmp eax, first_change
  jae 1f
  mov first_change, eax
1:
  cmp eax, last_change
  jbe 2f
  mov last_change, eax
2:
  ret

write_report:
  mov di, offset report
  cmp word ptr exec_error, 0
  je 1f
  mov si, offset exec_failed_text
  call append_text
  movzx eax, word ptr exec_error
  call append_number
  jmp 4f
1:
  mov si, offset status_text
  call append_text
  movzx eax, byte ptr status
  call append_number
  mov si, offset intact_text
  call chain_intact
  jc 2f
  mov si, offset broken_text
2:
  call append_text
  call count_changes
  mov si, offset unchanged_text
  test eax, eax
  jz 3f
  mov si, offset changed_text
  push eax
  call append_text
  pop eax
  call append_number
  dec di                        # the number's CR LF: the offsets follow on its line
  dec di
  mov si, offset from_text
  call append_text
  mov eax, first_change
  call append_number
  dec di
  dec di
  mov si, offset to_text
  call append_text
  mov eax, last_change
  call append_number
  jmp 4f
3:
  call append_text
4:
  mov dx, offset report_name
  mov si, offset report
  jmp write_file

parent_routines

usage_text: .ascii "usage: HOLE N PROGRAM [ARGUMENTS]\r\n"
usage_end:
report_name: .asciz "HOLE.TXT"
exec_failed_text: .asciz "exec failed "
status_text: .asciz "status "
intact_text: .asciz "chain intact\r\n"
broken_text: .asciz "chain broken\r\n"
unchanged_text: .asciz "neighbour unchanged\r\n"
changed_text: .asciz "neighbour changed "
from_text: .asciz " from "
to_text: .asciz " to "

exec_block_words
hole_size: .word 0
spare: .word 0
hole: .word 0
neighbour: .word 0
saved_sp: .word 0
exec_error: .word 0
status: .byte 0
.p2align 2
first_change: .long 0
last_change: .long 0
neighbour_header: .space 16
report: .space 256
child_and_stack
