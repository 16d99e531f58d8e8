# STANDIN.COM: a stand-in door that makes the multitaskers' calls the way the door must, so that
# the harness around MTSTUB.COM can be proven on its own: detection (OS/2, Windows, DESQview),
# a yes/no question that gives up time before each key, and the prompt's passes of 11
# characters, each a release and seven 18 ms waits on channel 0 of the interval timer. Its
# question and its prompt's frames are written as the door writes them (scripts/visit-bytes,
# through the visit_bytes.inc the build makes of it); its screen is one line.
.include "com.inc"
.include "visit_bytes.inc"
start:
  cld
  call detect
  mov dx, offset question
  mov cx, question_end - question
  call write
ask:
  call give_up_time
  mov ah, 0x07
  int 0x21
  and al, 0xDF
  cmp al, 'Y'
  je shown
  cmp al, 'N'
  je said_no
  cmp al, 13 & 0xDF
  je said_no
  jmp ask
said_no:
  mov ax, 0x4C00
  int 0x21

shown:
  mov dx, offset screen
  mov cx, screen_end - screen
  call write
next_pass:
  mov ah, 0x0B
  int 0x21
  cmp al, 0
  jne key_came
  mov dx, offset red_prompt
  mov cx, red_prompt_end - red_prompt
  call write
  mov si, offset prompt
1:
  call give_up_time
  mov ax, VISIT_FRAME_MS
  call wait_ms
  mov di, offset spinner
2:
  mov dx, di
  mov cx, 1
  call write
  mov dx, offset back_one
  mov cx, back_one_end - back_one
  call write
  mov ax, VISIT_FRAME_MS
  call wait_ms
  inc di
  cmp di, offset spinner_end
  jne 2b
  mov dx, si
  mov cx, 1
  call write
  mov ax, VISIT_FRAME_MS
  call wait_ms
  inc si
  cmp si, offset prompt_end
  jne 1b
  mov dx, offset back_eleven
  mov cx, back_one - back_eleven
  call write
  jmp next_pass
key_came:
  mov ah, 0x07
  int 0x21
  mov dx, offset grey
  mov cx, grey_end - grey
  call write
  mov dx, offset screen
  mov cx, 4
  call write
  mov ax, 0x4C00
  int 0x21

detect:
  mov ax, 0x3000
  int 0x21
  cmp al, 10
  jb 1f
  or byte ptr [flags], 4
1:
  mov ax, 0x352F
  int 0x21
  mov ax, es
  or ax, bx
  jz 1f
  mov ax, 0x1600
  int 0x2F
  cwd
  mov bx, 256
  idiv bx
  cmp dx, 1
  jle 1f
  or byte ptr [flags], 2
1:
  mov ax, 0x2B01
  mov cx, 0x4445
  mov dx, 0x5351
  int 0x21
  cmp al, 0xFF
  je 1f
  or byte ptr [flags], 1
1:
  push cs
  pop es
  ret

give_up_time:
  mov al, [flags]
  cmp al, 0
  je 9f
  cmp al, 1
  jne 1f
  mov ax, 0x101A
  int 0x15
  mov ax, 0x1000
  int 0x15
  mov ax, 0x1025
  int 0x15
  ret
1:
  cmp al, 4
  jbe 2f
  mov ax, 17
  call wait_ms
2:
  mov ax, 0x1680
  int 0x2F
9:
  ret

# wait_ms: AX milliseconds (at most 27). The BIOS leaves channel 0 in mode 3, where the count
# falls by 2 per input clock of 1.193182 MHz: 2386 counts a millisecond.
wait_ms:
  push bx
  push cx
  push dx
  mov cx, 2386
  mul cx
  mov cx, ax  # the counts still to fall
  call read_count
  mov bx, ax
1:
  call read_count
  sub bx, ax  # the fall since the last reading, modulo 65536
  sub cx, bx
  mov bx, ax
  ja 1b
  pop dx
  pop cx
  pop bx
  ret

read_count:
  pushf
  cli
  xor al, al
  out 0x43, al
  in al, 0x40
  mov ah, al
  in al, 0x40
  xchg al, ah
  popf
  ret

write:
  mov bx, 1
  mov ah, 0x40
  int 0x21
  ret

flags: .byte 0
question: VISIT_QUESTION
question_end:
screen: .ascii "\x1b[2JStand-in screen\r\n\x1b[24;37H"
screen_end:
red_prompt: VISIT_RED_PROMPT  # ends in the prompt's text
prompt_end:
.set prompt, prompt_end - VISIT_PROMPT_LENGTH
  .ascii "\x1b[11D"
grey: .ascii "\x1b[0m\x1b[1;30m"
grey_end:
red_prompt_end:
back_eleven: .ascii "\x1b[11D"
back_one: .ascii "\x1b[1D"
back_one_end:
spinner: .ascii "|/-/|"
spinner_end:
