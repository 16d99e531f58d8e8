# MTSTUB.COM: a resident stand-in for the DOS multitaskers. It answers their installation checks
# as configured, logs every check, release and key call with a timer stamp, and dumps the log.
#   MTSTUB [DV] [WIN=hhhh] [VER=nn] [ZERO] [KEYS=text [QUIET=n]]   load, or reconfigure it
#   MTSTUB DUMP=FILE                            write the loaded copy's block to FILE
# DV answers the DESQview check; WIN=hhhh is the AX that INT 2Fh 1600h returns; VER=nn the major
# DOS version (decimal); ZERO makes INT 21h 352Fh read a null vector. KEYS makes MTSTUB the
# caller's line: INT 21h 0Bh and 07h answer from the text (at most 16 keys, no blanks) instead
# of DOS, and once a read has returned Y or y the first n calls of 0Bh answer "no key" (n passes
# of the prompt).
.include "com.inc"
start:
  jmp init

.set PRIVATE_CHECK, 0xC700  # INT 2Fh: AL=FFh, CX="MT", ES:BX = the block
.set SIGNATURE, 0x544D      # "MT"
.set ENTRY_SIZE, 12
.set CAPACITY, 1600
.set KEYS_MAX, 16

old21: .long 0
old2f: .long 0
old15: .long 0
ev_src: .byte 0
ev_extra: .byte 0

# The block the dump writes; its layout is read by tests/dos/mtlog.py.
block:
  .ascii "MTST"
b_entry_size: .word ENTRY_SIZE
b_capacity: .word CAPACITY
b_count: .word 0
b_lost: .word 0
cfg:
c_dv: .byte 0
c_zero: .byte 0
c_ver_on: .byte 0
c_ver: .byte 0
c_win_on: .byte 0
c_keys_length: .byte 0
c_win_ax: .word 0
c_quiet: .word 0
c_keys: .skip KEYS_MAX
.set CFG_SIZE, . - cfg
state:
s_armed: .byte 0
s_exit_seen: .byte 0
s_exit_status: .byte 0
s_key_next: .byte 0
s_quiet_left: .word 0
.set STATE_SIZE, . - state
.set HEADER_SIZE, . - block
.set AT_COUNT, b_count - block
.set AT_LOST, b_lost - block
.set AT_QUIET, c_quiet - block
.set AT_CFG, cfg - block
.set AT_STATE, state - block
.set AT_QUIET_LEFT, s_quiet_left - state

# Entry: src (21h, 2Fh, 15h), PIT read-back status (bit 7 = OUT, the half of the tick), AX at the
# call, latched channel 0 count, IRQ 0 pending, extra (the key returned, the status, 1 = scripted
# "no key"), BIOS tick count (0040:006C).
# log: records AX with [ev_src] and [ev_extra]; every register is kept.
log:
  push ax
  push bx
  push dx
  mov bx, cs:[b_count]
  cmp bx, CAPACITY
  jb 1f
  inc word ptr cs:[b_lost]
  jmp 2f
1:
  inc word ptr cs:[b_count]
  push ax
  mov ax, ENTRY_SIZE
  mul bx
  mov bx, ax
  add bx, offset entries
  pop ax
  mov cs:[bx+2], ax
  mov al, cs:[ev_src]
  mov cs:[bx], al
  mov al, cs:[ev_extra]
  mov cs:[bx+7], al
  pushf
  cli
  mov al, 0xC2  # read-back: status and count of channel 0
  out 0x43, al
  in al, 0x40
  mov cs:[bx+1], al
  in al, 0x40
  mov cs:[bx+4], al
  in al, 0x40
  mov cs:[bx+5], al
  mov al, 0x0A  # OCW3: read the request register
  out 0x20, al
  in al, 0x20
  and al, 1
  mov cs:[bx+6], al
  push ds
  xor ax, ax
  mov ds, ax
  mov ax, ds:[0x46C]
  mov cs:[bx+8], ax
  mov ax, ds:[0x46E]
  mov cs:[bx+10], ax
  pop ds
  popf
2:
  pop dx
  pop bx
  pop ax
  ret

.macro event src, extra
  mov byte ptr cs:[ev_src], \src
  mov byte ptr cs:[ev_extra], \extra
  call log
.endm

int21:
  cmp ah, 0x30
  je dos_version
  cmp ax, 0x352F
  je vector_2f
  cmp ah, 0x2B
  je set_date
  cmp ah, 0x0B
  je key_test
  cmp ah, 0x07
  je key_read
  cmp ah, 0x4C
  je program_end
  cmp ah, 0x3F
  je handle_read
chain21:
  jmp dword ptr cs:[old21]

dos_version:
  event 0x21, 0
  cmp byte ptr cs:[c_ver_on], 0
  je chain21
  mov al, cs:[c_ver]
  xor ah, ah
  xor bx, bx
  xor cx, cx
  iret

vector_2f:
  event 0x21, 0
  cmp byte ptr cs:[c_zero], 0
  je chain21
  xor bx, bx
  mov es, bx
  iret

set_date:
  cmp cx, 0x4445  # "DE"
  jne chain21
  cmp dx, 0x5351  # "SQ"
  jne chain21
  event 0x21, 0
  cmp byte ptr cs:[c_dv], 0
  je chain21
  xor al, al
  mov bx, 0x0209  # a version, which the door does not keep
  iret

key_test:
  cmp byte ptr cs:[c_keys_length], 0
  jne 1f
  event 0x21, 0
  jmp chain21
1:
  cmp byte ptr cs:[s_armed], 0
  je 2f
  cmp word ptr cs:[s_quiet_left], 0
  je 2f
  dec word ptr cs:[s_quiet_left]
  event 0x21, 1
  xor al, al
  iret
2:
  event 0x21, 0
  mov al, cs:[s_key_next]
  cmp al, cs:[c_keys_length]
  mov al, 0
  jae 3f
  mov al, 0xFF
3:
  iret

key_read:
  push bx
  mov bl, cs:[s_key_next]
  cmp bl, cs:[c_keys_length]
  jb 1f
  pop bx
  pushf  # DOS's own read: standard input, or (the script spent) a wait that never ends
  call dword ptr cs:[old21]
  jmp 2f
1:
  inc byte ptr cs:[s_key_next]
  xor bh, bh
  mov al, cs:[c_keys + bx]
  pop bx
2:
  push ax
  mov ah, 0x07
  mov cs:[ev_extra], al
  mov byte ptr cs:[ev_src], 0x21
  call log
  and al, 0xDF  # upper case
  cmp al, 'Y'
  jne 1f
  mov byte ptr cs:[s_armed], 1
1:
  pop ax
  iret

program_end:
  mov cs:[s_exit_status], al
  mov byte ptr cs:[s_exit_seen], 1
  mov cs:[ev_extra], al
  mov byte ptr cs:[ev_src], 0x21
  call log
  jmp chain21

handle_read:
  cmp bx, 0  # only reads of standard input are keys
  jne chain21
  event 0x21, 0
  jmp chain21

int2f:
  cmp ax, PRIVATE_CHECK
  je private_check
  cmp ah, 0x16
  jne chain2f
  event 0x2F, 0
  cmp ax, 0x1680
  je release
  cmp ax, 0x1600
  jne chain2f
  cmp byte ptr cs:[c_win_on], 0
  je chain2f
  mov ax, cs:[c_win_ax]
  iret
release:
  xor al, al  # released
  iret
chain2f:
  jmp dword ptr cs:[old2f]
private_check:
  mov al, 0xFF
  mov cx, SIGNATURE
  push cs
  pop es
  mov bx, offset block
  iret

int15:
  cmp ah, 0x10
  jne 1f
  event 0x15, 0
  iret
1:
  jmp dword ptr cs:[old15]

# ---- The transient part: kept resident only because the log lies behind it. ----

init:
  cld
  call parse
  jc usage
  mov ax, PRIVATE_CHECK
  xor cx, cx
  int 0x2F
  cmp al, 0xFF
  jne install
  cmp cx, SIGNATURE
  jne install
  cmp byte ptr [dump_name], 0
  jne dump
  # Reconfigure the loaded copy: ES:BX is its block.
  mov di, bx
  add di, AT_CFG
  mov si, offset cfg
  mov cx, CFG_SIZE
  rep movsb
  mov di, bx
  call reset_block
  mov dx, offset said_set
  call say
  int 0x20

install:
  cmp byte ptr [dump_name], 0
  jne not_loaded
  push cs
  pop es
  mov di, offset block
  call reset_block
  mov ax, 0x3521
  int 0x21
  mov [old21], bx
  mov [old21+2], es
  mov ax, 0x352F
  int 0x21
  mov [old2f], bx
  mov [old2f+2], es
  mov ax, 0x3515
  int 0x21
  mov [old15], bx
  mov [old15+2], es
  mov ax, 0x2521
  mov dx, offset int21
  int 0x21
  mov ax, 0x252F
  mov dx, offset int2f
  int 0x21
  mov ax, 0x2515
  mov dx, offset int15
  int 0x21
  mov dx, offset said_loaded
  call say
  mov ax, 0x3100
  mov dx, offset entries_end + 15  # paragraphs from the PSP, which lies at offset 0
  shr dx, 4
  int 0x21

# reset_block: ES:DI = a block; clears its log and state, and arms the quiet count.
reset_block:
  mov word ptr es:[di + AT_COUNT], 0
  mov word ptr es:[di + AT_LOST], 0
  mov ax, es:[di + AT_QUIET]
  add di, AT_STATE
  push di
  mov cx, STATE_SIZE
  push ax
  xor al, al
  rep stosb
  pop ax
  pop di
  mov es:[di + AT_QUIET_LEFT], ax
  ret

# dump: ES:BX = the loaded block; writes its header and entries to dump_name.
dump:
  push es
  push bx
  mov ah, 0x3C
  xor cx, cx
  mov dx, offset dump_name
  int 0x21
  pop si
  pop ds
  jc dump_failed
  mov bx, ax
  mov dx, si
  mov cx, HEADER_SIZE
  mov ah, 0x40
  int 0x21
  jc 1f
  mov ax, ds:[si + AT_COUNT]
  mov cx, ENTRY_SIZE
  mul cx
  mov cx, ax
  mov dx, offset entries
  mov ah, 0x40
  int 0x21
1:
  push cs
  pop ds
  jc dump_failed
  mov ah, 0x3E
  int 0x21
  int 0x20
dump_failed:
  push cs
  pop ds
  mov dx, offset said_dump_failed
  call say
  mov ax, 0x4C01
  int 0x21

not_loaded:
  mov dx, offset said_not_loaded
  call say
  mov ax, 0x4C01
  int 0x21

usage:
  mov dx, offset said_usage
  call say
  mov ax, 0x4C01
  int 0x21

say:
  mov ah, 0x09
  int 0x21
  ret

# parse: reads the command tail into cfg and dump_name; CF set on a word it does not know.
parse:
  mov si, 0x81
  mov bl, ds:[0x80]
  xor bh, bh
  mov byte ptr [si + bx], 0
next_word:
  lodsb
  cmp al, ' '
  je next_word
  cmp al, 9
  je next_word
  cmp al, 0
  je parsed
  cmp al, 13
  je parsed
  dec si
  mov di, offset w_dv
  call word_is
  jnc 1f
  mov byte ptr [c_dv], 1
  jmp next_word
1:
  mov di, offset w_zero
  call word_is
  jnc 1f
  mov byte ptr [c_zero], 1
  jmp next_word
1:
  mov di, offset w_win
  call word_is
  jnc 1f
  call read_hex
  mov [c_win_ax], ax
  mov byte ptr [c_win_on], 1
  jmp next_word
1:
  mov di, offset w_ver
  call word_is
  jnc 1f
  call read_decimal
  mov [c_ver], al
  mov byte ptr [c_ver_on], 1
  jmp next_word
1:
  mov di, offset w_quiet
  call word_is
  jnc 1f
  call read_decimal
  mov [c_quiet], ax
  jmp next_word
1:
  mov di, offset w_keys
  call word_is
  jnc 1f
  mov di, offset c_keys
  mov cx, KEYS_MAX
  call read_text
  jc bad_word
  sub di, offset c_keys
  mov ax, di
  mov [c_keys_length], al
  jmp next_word
1:
  mov di, offset w_dump
  call word_is
  jnc bad_word
  mov di, offset dump_name
  mov cx, DUMP_NAME_MAX
  call read_text
  jc bad_word
  mov byte ptr [di], 0
  jmp next_word
parsed:
  clc
  ret
bad_word:
  stc
  ret

# word_is: CF set and SI past the word when the text at SI starts with the zero-ended word at DI
# (upper case or lower case).
word_is:
  push si
1:
  mov al, [di]
  cmp al, 0
  je 2f
  mov ah, [si]
  cmp ah, 'a'
  jb 3f
  cmp ah, 'z'
  ja 3f
  sub ah, 0x20
3:
  cmp ah, al
  jne 4f
  inc si
  inc di
  jmp 1b
2:
  add sp, 2
  stc
  ret
4:
  pop si
  clc
  ret

# read_text: copies the word at SI to DI, at most CX bytes; CF set when it is longer.
read_text:
  lodsb
  cmp al, ' '
  jbe 1f
  jcxz 2f
  stosb
  dec cx
  jmp read_text
1:
  dec si
  clc
  ret
2:
  stc
  ret

read_hex:
  xor dx, dx
1:
  mov al, [si]
  sub al, '0'
  cmp al, 9
  jbe 2f
  and al, 0xDF
  sub al, 'A' - '0' - 10
  cmp al, 10
  jb 3f
  cmp al, 15
  ja 3f
2:
  shl dx, 4
  or dl, al
  inc si
  jmp 1b
3:
  mov ax, dx
  ret

read_decimal:
  xor dx, dx
1:
  mov al, [si]
  sub al, '0'
  cmp al, 9
  ja 2f
  xor ah, ah
  imul dx, dx, 10
  add dx, ax
  inc si
  jmp 1b
2:
  mov ax, dx
  ret

w_dv: .asciz "DV"
w_zero: .asciz "ZERO"
w_win: .asciz "WIN="
w_ver: .asciz "VER="
w_quiet: .asciz "QUIET="
w_keys: .asciz "KEYS="
w_dump: .asciz "DUMP="
said_loaded: .ascii "MTSTUB loaded\r\n$"
said_set: .ascii "MTSTUB set\r\n$"
said_not_loaded: .ascii "MTSTUB is not loaded\r\n$"
said_dump_failed: .ascii "MTSTUB: cannot write the dump\r\n$"
said_usage: .ascii "usage: MTSTUB [DV] [WIN=hhhh] [VER=nn] [ZERO] [KEYS=text [QUIET=n]] | DUMP=FILE\r\n$"
.set DUMP_NAME_MAX, 79
dump_name: .byte 0
  .skip DUMP_NAME_MAX

# The log lies behind the file's image, in the segment that DOS gives a .COM.
.balign 2
entries:
.set entries_end, entries + ENTRY_SIZE * CAPACITY
