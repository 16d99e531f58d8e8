/* A .COM image: loaded at offset 100h of its segment, after the PSP, as one flat binary; the
   BSS and the stack follow the image and are not stored in the file. The link makes an ELF file,
   which objcopy turns into the .COM: ld's ELF linker merges strings and resolves a symbol that
   several objects define in a COMDAT group (an inline variable) to the copy it keeps, where its
   generic linker, used for a binary output, leaves such a reference at 0. Every input section is
   named here, and the link fails on any other (--orphan-handling=error). */
OUTPUT_FORMAT(elf32-i386)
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
    /* What a dynamic or PIC link would need; a static link of -fno-pic code leaves them empty. */
    .got : { *(.got .got.plt .igot.plt) }
    .plt : { *(.plt .iplt) }
    .rel.dyn : { *(.rel.*) }
    ASSERT(SIZEOF(.got) + SIZEOF(.plt) + SIZEOF(.rel.dyn) == 0, "a GOT, a PLT or run-time relocations: build -fno-pic, link static")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors) }
}
