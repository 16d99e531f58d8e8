# CPUSTUB.COM CPU CHECKED PROGRAM [ARGUMENTS]: runs PROGRAM as if on an older processor, then
# writes "status S" (its exit status) to CPUSTUB.TXT, or "exec failed E". CPU is 8086, 286 or
# 386. The program is loaded (function 4B01h) and started with the trap flag set, so that every
# instruction of it up to the offset CHECKED (decimal, from its segment) is followed by INT 1;
# after each PUSHF there the handler makes the pushed word what the older processor would push:
# bits 12-15 always set on an 8086, always clear on a 286 in real mode, as they are on a 386. At
# CHECKED the trap flag is cleared and the program runs on at full speed. The program's standard handles are
# CPUSTUB.COM's own.
.code16
.intel_syntax noprefix
.text
.globl start
start:
  cld
  mov sp, offset stack_top
  mov bx, offset image_end
  add bx, 15
  mov cl, 4
  shr bx, cl
  mov ah, 0x4A                  # ES is the PSP: keep only CPUSTUB.COM itself
  int 0x21
  call read_tail
  jc usage
  mov ax, 0x3501                # the old INT 1, put back at the end
  int 0x21
  mov old_int1, bx
  mov old_int1 + 2, es
  push cs
  pop es
  mov ax, 0x2501
  mov dx, offset step
  int 0x21
  mov ax, cs
  mov exec_tail + 2, ax
  mov exec_fcb1 + 2, ax
  mov exec_fcb2 + 2, ax
  mov bx, offset exec_block
  mov dx, offset program_name
  mov ax, 0x4B01                # load only
  int 0x21
  jc exec_failed
  # The program ends into `ended`: its PSP (at its CS, as for any .COM) holds where DOS goes.
  mov es, child_cs
  mov word ptr es:[0x0A], offset ended
  mov es:[0x0C], cs
  # Into the program as DOS would start it, with the trap flag set.
  mov ax, cs:child_cs
  mov bx, cs:child_ip
  mov cx, cs:child_ss
  mov dx, cs:child_sp
  cli
  mov ss, cx
  mov sp, dx
  mov ds, ax
  mov es, ax
  pushw 0x0302                  # IF and TF
  push ax
  push bx
  xor ax, ax
  iret

ended:
  mov ax, cs
  cli
  mov ss, ax
  mov sp, offset stack_top
  sti
  mov ds, ax
  mov es, ax
  mov ah, 0x4D
  int 0x21
  mov si, offset status_text
  movzx eax, al
  jmp report

exec_failed:
  mov si, offset exec_failed_text
  movzx eax, ax

report:
  push eax
  push ds
  lds dx, old_int1
  mov ax, 0x2501
  int 0x21
  pop ds
  mov di, offset line
  call append_text
  pop eax
  call append_number
  mov dx, offset report_name
  xor cx, cx
  mov ah, 0x3C
  int 0x21
  jc 1f
  mov bx, ax
  mov dx, offset line
  mov cx, di
  sub cx, dx
  mov ah, 0x40
  int 0x21
  mov ah, 0x3E
  int 0x21
1:
  mov ax, 0x4C00
  int 0x21

usage:
  mov dx, offset usage_text
  mov cx, usage_end - usage_text
  mov bx, 2
  mov ah, 0x40
  int 0x21
  mov ax, 0x4C03
  int 0x21

# INT 1, after each instruction of the program while the trap flag is set. The frame: IP at
# BP+2, CS at BP+4, FLAGS at BP+6; the program's stack goes on at BP+8. A 386 cannot hold bit 15
# of FLAGS set, so the word a PUSHF has pushed is changed on the program's stack, on the step
# right after it.
step:
  push bp
  mov bp, sp
  push ax
  push bx
  push ds
  cmp byte ptr cs:pushed, 0
  je 1f
  mov byte ptr cs:pushed, 0
  mov ax, cs:flags_set
  or [bp + 8], ax
  mov ax, cs:flags_kept
  and [bp + 8], ax
1:
  mov ax, [bp + 2]
  cmp ax, cs:checked
  jb 2f
  and word ptr [bp + 6], 0xFEFF # past the test: no more steps
  jmp 3f
2:
  mov ds, [bp + 4]
  mov bx, ax
  cmp byte ptr [bx], 0x9C       # a PUSHF comes next
  jne 3f
  mov byte ptr cs:pushed, 1
3:
  pop ds
  pop bx
  pop ax
  pop bp
  iret

# The tail: the processor, CHECKED in decimal, the program's name, the rest as its own tail.
read_tail:
  mov si, 0x81
  call skip_blanks
  mov al, [si]
  cmp al, '8'
  je 1f
  cmp al, '2'
  je 2f
  cmp al, '3'
  je 3f
  jmp no_tail
1:
  mov word ptr flags_set, 0xF000
  jmp 3f
2:
  mov word ptr flags_kept, 0x0FFF
3:
  lodsb
  cmp al, ' '
  ja 3b
  dec si
  call skip_blanks
  xor bx, bx
  mov cx, 10
4:
  mov al, [si]
  sub al, '0'
  cmp al, 9
  ja 5f
  xchg ax, bx
  mul cx
  xor bh, bh
  add ax, bx
  xchg ax, bx
  inc si
  jmp 4b
5:
  test bx, bx
  jz no_tail
  mov checked, bx
  call skip_blanks
  mov di, offset program_name
6:
  mov al, [si]
  cmp al, ' '
  jbe 7f
  mov [di], al
  inc si
  inc di
  jmp 6b
7:
  cmp di, offset program_name
  je no_tail
  mov byte ptr [di], 0
  mov di, offset child_tail + 1
8:
  mov al, [si]
  cmp al, 13
  je 9f
  mov [di], al
  inc si
  inc di
  jmp 8b
9:
  mov [di], al
  mov ax, di
  sub ax, offset child_tail + 1
  mov child_tail, al
  clc
  ret
no_tail:
  stc
  ret

skip_blanks:
  cmp byte ptr [si], ' '
  jne 1f
  inc si
  jmp skip_blanks
1:
  ret

# Copies the zero-ended text at SI to DI.
append_text:
  lodsb
  test al, al
  jz 1f
  stosb
  jmp append_text
1:
  ret

# EAX in decimal at DI, then CR LF.
append_number:
  mov ebx, 10
  xor cx, cx
1:
  xor edx, edx
  div ebx
  push dx
  inc cx
  test eax, eax
  jnz 1b
2:
  pop ax
  add al, '0'
  stosb
  loop 2b
  mov ax, 0x0A0D
  stosw
  ret

usage_text: .ascii "usage: CPUSTUB 8086|286|386 CHECKED PROGRAM [ARGUMENTS]\r\n"
usage_end:
report_name: .asciz "CPUSTUB.TXT"
exec_failed_text: .asciz "exec failed "
status_text: .asciz "status "

.p2align 1
exec_block:
  .word 0                       # the environment: a copy of CPUSTUB.COM's
exec_tail: .word child_tail, 0
exec_fcb1: .word 0x5C, 0
exec_fcb2: .word 0x6C, 0
child_sp: .word 0               # filled in by function 4B01h
child_ss: .word 0
child_ip: .word 0
child_cs: .word 0
old_int1: .word 0, 0
checked: .word 0
flags_set: .word 0              # OR-ed into the word a PUSHF pushed
flags_kept: .word 0xFFFF        # then AND-ed
pushed: .byte 0                 # the step before was a PUSHF
program_name: .space 128
child_tail: .space 130
line: .space 64
.p2align 4
.space 1024
stack_top:
image_end:
