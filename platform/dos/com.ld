/* A .COM image: loaded at offset 100h of its segment, after the PSP, as one flat binary; the
   BSS and the stack follow the image and are not stored in the file. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain (the drop file's reads, the console's translation) takes under 2 KiB. */
STACK_SIZE = 4096;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __text_end = .;
    .rodata : { *(.rodata .rodata.*) }
    /* The start runs no constructors: a static object that needs one must be made constinit. */
    .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
    ASSERT(SIZEOF(.init_array) == 0, "a static object needs a constructor: make it constinit")
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    . = . + STACK_SIZE;
    __stack_top = .;
    /* What the start-up checks the block against: the PSP, the image, the BSS and the stack. */
    __program_paragraphs = (__stack_top + 15) / 16;
    ASSERT(__stack_top <= 0xFFF0, "the program and its stack do not fit in one 64 KiB segment")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors) }
}
