# HOST.COM: a DOS test host that runs a door on the caller's line, as a BBS does.
#   HOST PROGRAM ARGUMENTS   e.g. HOST PLOVEN.COM DROPFILE.TXT
# It opens COM1, forces it onto handles 0 and 1 (as CTTY would), waits for the caller's first
# byte, and runs PROGRAM with ARGUMENTS. DOSBox's COM device cannot carry the key test: on it,
# function 0Bh always answers FFh, 07h returns 00h at once when no byte has come (a byte that has
# come it does return), and a read (3Fh) of handle 0 returns no bytes. So while the door runs
# the host answers functions 0Bh, 07h and 08h itself from the UART, as a host's redirector does. Then it writes "HOST: status N" to the line, waits up to 5 s for a byte that says the
# caller read it, and ends with the door's status.
.include "com.inc"
.set UART, 0x3F8      # COM1: data, and the divisor's low byte while DLAB is set
.set UART_LCR, 0x3FB
.set UART_MCR, 0x3FC
.set UART_LSR, 0x3FD  # bit 0: a byte was received
.set ACK_TICKS, 91    # 5 s of BIOS ticks

start:
  cld
  mov sp, offset stack_top
  mov bx, offset stack_top + 15  # keep only the image and the stack; the door needs the rest
  shr bx, 4
  mov ah, 0x4A
  int 0x21
  mov dx, offset said_memory
  jc fail
  call parse_tail
  mov dx, offset said_usage
  jc fail
  call uart_init
  mov ax, 0x3D02
  mov dx, offset com1
  int 0x21
  mov dx, offset said_open
  jc fail
  mov [line], ax
  mov bx, ax
  xor cx, cx
  mov ah, 0x46
  int 0x21
  mov dx, offset said_dup
  jc fail
  mov bx, [line]
  mov cx, 1
  mov ah, 0x46
  int 0x21
  mov dx, offset said_dup
  jc fail
  call uart_read  # what DOS writes before the caller is there is lost

  mov ax, 0x3521
  int 0x21
  mov [old21], bx
  mov [old21+2], es
  mov ax, 0x2521
  mov dx, offset int21
  int 0x21

  mov [params_tail + 2], cs
  mov [params_fcb1 + 2], cs
  mov [params_fcb2 + 2], cs
  push cs
  pop es
  mov bx, offset params
  mov dx, offset program
  mov [saved_sp], sp
  mov ax, 0x4B00
  int 0x21
  cli
  mov bx, cs
  mov ss, bx
  mov sp, cs:[saved_sp]
  sti
  mov ds, bx
  mov es, bx
  pushf
  push ds
  lds dx, [old21]
  mov ax, 0x2521
  int 0x21
  pop ds
  popf
  mov dx, offset said_exec
  jc fail

  mov ah, 0x4D
  int 0x21
  mov [status], al
  mov di, offset said_status_number
  call decimal
  mov dx, offset said_status
  mov cx, di
  sub cx, dx
  mov bx, 1
  mov ah, 0x40
  int 0x21
  call wait_ack
  mov al, [status]
  mov ah, 0x4C
  int 0x21

fail:
  mov ah, 0x09
  int 0x21
  mov ax, 0x4CFF
  int 0x21

# parse_tail: the first word of the command tail into program (zero-ended), the rest, from the
# blank before it, into the door's tail (count, text, CR). CF set when no program is named.
parse_tail:
  mov si, 0x81
  mov cl, ds:[0x80]
  xor ch, ch
  mov bx, si
  add bx, cx  # the end of the tail
1:
  cmp si, bx
  jae 9f
  lodsb
  cmp al, ' '
  je 1b
  mov di, offset program
2:
  stosb
  cmp si, bx
  jae 3f
  lodsb
  cmp al, ' '
  jne 2b
  dec si
3:
  mov byte ptr [di], 0
  mov di, offset tail + 1
  mov cx, bx
  sub cx, si
  mov [tail], cl
  rep movsb
  mov byte ptr [di], 13
  clc
  ret
9:
  stc
  ret

# The line at 115200 bits/s, 8 data bits, no parity, 1 stop bit, DTR and RTS up, no interrupts.
uart_init:
  mov dx, UART_LCR
  mov al, 0x83
  out dx, al
  mov dx, UART
  mov al, 1
  out dx, al
  inc dx
  xor al, al
  out dx, al
  mov dx, UART_LCR
  mov al, 0x03
  out dx, al
  mov dx, UART + 1
  xor al, al
  out dx, al
  mov dx, UART_MCR
  mov al, 0x03
  out dx, al
  ret

# uart_read: waits for a received byte and returns it in AL.
uart_read:
  push dx
1:
  mov dx, UART_LSR
  in al, dx
  test al, 1
  jz 1b
  mov dx, UART
  in al, dx
  pop dx
  ret

# wait_ack: waits for one received byte, for at most ACK_TICKS BIOS ticks.
wait_ack:
  push ds
  xor ax, ax
  mov ds, ax
  mov bx, ds:[0x46C]
1:
  mov dx, UART_LSR
  in al, dx
  test al, 1
  jnz 2f
  mov ax, ds:[0x46C]
  sub ax, bx
  cmp ax, ACK_TICKS
  jb 1b
2:
  pop ds
  ret

# decimal: AL as decimal digits at DI, then CR LF; DI ends past them.
decimal:
  xor ah, ah
  mov bl, 100
  div bl
  mov bh, ah
  cmp al, 0
  je 1f
  add al, '0'
  stosb
1:
  mov al, bh
  xor ah, ah
  mov bl, 10
  div bl
  cmp byte ptr [status], 10
  jb 2f
  add al, '0'
  stosb
2:
  mov al, ah
  add al, '0'
  stosb
  mov ax, 0x0A0D
  stosw
  ret

# The door's key calls, answered from the line; every other call goes to DOS.
int21:
  cmp ah, 0x0B
  je key_test
  cmp ah, 0x07
  je key_read
  cmp ah, 0x08
  je key_read
  jmp dword ptr cs:[old21]
key_test:
  push dx
  mov dx, UART_LSR
  in al, dx
  pop dx
  and al, 1
  neg al  # FFh when a byte waits, else 0
  iret
key_read:
  sti
  call uart_read
  iret

old21: .long 0
line: .word 0
status: .byte 0
saved_sp: .word 0
com1: .asciz "COM1"
params:
  .word 0                  # the door gets a copy of this environment
params_tail: .word tail, 0
params_fcb1: .word 0x5C, 0
params_fcb2: .word 0x6C, 0
said_status: .ascii "\r\nHOST: status "
said_status_number: .skip 8
said_memory: .ascii "HOST: cannot shrink its memory\r\n$"
said_usage: .ascii "usage: HOST PROGRAM ARGUMENTS\r\n$"
said_open: .ascii "HOST: cannot open COM1\r\n$"
said_dup: .ascii "HOST: cannot put COM1 on handles 0 and 1\r\n$"
said_exec: .ascii "HOST: cannot run the door\r\n$"
program: .skip 80
tail: .skip 130
.balign 2
stack:
.set stack_top, stack + 1024
