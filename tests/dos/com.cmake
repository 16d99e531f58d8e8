# ploven_dos_com(NAME SOURCE [INCLUDED...]): NAME.COM from one real-mode assembly source, code at
# offset 100h, the raw image. The source may include tests/dos/com.inc and files of its own
# folder or made in its build folder, which it names so that a change to them assembles it again.
include_guard(GLOBAL)
include(${PROJECT_SOURCE_DIR}/cmake/dos-tools.cmake)
find_program(PLOVEN_GAS ${PLOVEN_DOS_TOOL_PREFIX}as REQUIRED)
find_program(PLOVEN_LD ${PLOVEN_DOS_TOOL_PREFIX}ld REQUIRED)

function(ploven_dos_com name source)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  set(com ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM)
  set(dos_tests ${PROJECT_SOURCE_DIR}/tests/dos)
  add_custom_command(OUTPUT ${com}
    COMMAND ${PLOVEN_GAS} --32 -I ${dos_tests} -I ${CMAKE_CURRENT_SOURCE_DIR}
      -I ${CMAKE_CURRENT_BINARY_DIR}
      -o ${object} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMAND ${PLOVEN_LD} -m elf_i386 --oformat binary -Ttext=0x100 -e start -o ${com} ${object}
    DEPENDS ${source} ${ARGN} ${dos_tests}/com.inc VERBATIM)
  add_custom_target(dos_${name} ALL DEPENDS ${com})
endfunction()
