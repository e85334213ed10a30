/* The Windows CE DLL linked as an ELF image, laid out as pe_image.py turns
 * it into the PE image: at the preferred base 0x10000000, the headers' page
 * first, then one page-aligned section for each PE section, the import
 * address table last (pe_image.py appends the import directory to it).
 * Anything the PE image could not carry or CE's loader would not run
 * stops the link. */
ENTRY(DllMainCRTStartup)

SECTIONS
{
  . = 0x10001000;
  .text : {
    *(.text .text.*)
    /* Interworking glue holds absolute addresses that no relocation
     * records; the code is ARM state throughout and needs none. */
    __tamrik_glue_start = .;
    *(.glue_7 .glue_7t .v4_bx .vfp11_veneer)
    __tamrik_glue_end = .;
  }
  .rdata ALIGN(0x1000) : {
    *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*)
    /* The entry point runs no constructors or destructors. */
    __tamrik_init_start = .;
    *(.init_array .init_array.* .fini_array .fini_array.* .ctors .ctors.* .dtors .dtors.* .preinit_array)
    __tamrik_init_end = .;
  }
  .data ALIGN(0x1000) : {
    *(.data .data.*)
    *(.bss .bss.* COMMON)
  }
  .idata ALIGN(0x1000) : {
    *(SORT_BY_NAME(.iat.*))
    LONG(0)
  }
  /DISCARD/ : {
    *(.ARM.exidx .ARM.exidx.* .ARM.extab .ARM.extab.* .comment .note .note.*)
  }
}

ASSERT(__tamrik_glue_start == __tamrik_glue_end, "interworking glue in the Windows CE DLL: is some code Thumb?")
ASSERT(__tamrik_init_start == __tamrik_init_end, "static constructors or destructors in the Windows CE DLL: its entry point runs none")
