# CPUSTUB.COM CPU CHECKED PROGRAM [ARGUMENTS]: runs PROGRAM as if on an older processor, then
# writes "status S" (its exit status) to CPUSTUB.TXT, or "exec failed E". CPU is 8086, 286 or
# 386. The program is loaded (function 4B01h) and started with the trap flag set, so that every
# instruction of it up to the offset CHECKED (decimal, from its segment) is followed by INT 1;
# after each PUSHF there the handler makes the pushed word what the older processor would push:
# bits 12-15 always set on an 8086, always clear on a 286 in real mode, as they are on a 386. At
# CHECKED the trap flag is cleared and the program runs on at full speed. The program's standard
# handles are CPUSTUB.COM's own.
.include "com.inc"
.include "parent.inc"
start:
  cld
  keep_only_image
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
  exec_block_in_cs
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
  mov si, offset line
  call write_file
  mov ax, 0x4C00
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
  call read_decimal
  test bx, bx
  jz no_tail
  mov checked, bx
  jmp read_child
no_tail:
  stc
  ret

parent_routines

usage_text: .ascii "usage: CPUSTUB 8086|286|386 CHECKED PROGRAM [ARGUMENTS]\r\n"
usage_end:
report_name: .asciz "CPUSTUB.TXT"
exec_failed_text: .asciz "exec failed "
status_text: .asciz "status "

exec_block_words
child_sp: .word 0               # filled in by function 4B01h
child_ss: .word 0
child_ip: .word 0
child_cs: .word 0
old_int1: .word 0, 0
checked: .word 0
flags_set: .word 0              # OR-ed into the word a PUSHF pushed
flags_kept: .word 0xFFFF        # then AND-ed
pushed: .byte 0                 # the step before was a PUSHF
line: .space 64
child_and_stack
