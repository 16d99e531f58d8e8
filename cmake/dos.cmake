# The DOS door, PLOVEN.COM: the core with platform/dos/ (included by the top level when the
# build is configured with cmake/dos-toolchain.cmake and PLOVEN_DOS=ON; `make dos` does that).
set(dos_platform
  platform/console.cpp
  platform/dos/clock.cpp
  platform/dos/console.cpp
  platform/dos/dos_services.cpp
  platform/dos/files.cpp
  platform/dos/keys.cpp
  platform/dos/libc.cpp
  platform/dos/memory.cpp
  platform/dos/session.cpp
  platform/dos/start.cpp
  platform/dos/waits.cpp)
add_executable(ploven_dos flow/main.cpp ${dos_platform})
# The platform's narrowing into DOS's 16-bit registers is spelled out, each where it is lossless.
set_source_files_properties(${dos_platform} PROPERTIES COMPILE_OPTIONS -Wconversion)
target_link_libraries(ploven_dos PRIVATE ploven_core ploven_text)
set(com_script ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/com.ld)
# The map gives the test the end of the code, so that only code is disassembled. The link makes
# PLOVEN.elf, with its relocations kept for the test that checks where they point, and the image
# in it is PLOVEN.COM.
target_link_options(ploven_dos PRIVATE -T ${com_script} -Wl,--orphan-handling=error
  -Wl,--emit-relocs -Wl,--no-warn-rwx-segments -Wl,-Map=${CMAKE_BINARY_DIR}/PLOVEN.map)
set_target_properties(ploven_dos PROPERTIES OUTPUT_NAME PLOVEN SUFFIX .elf
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINK_DEPENDS ${com_script})
set(dos_com ${CMAKE_BINARY_DIR}/PLOVEN.COM)
add_custom_command(TARGET ploven_dos POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:ploven_dos> ${dos_com}
  BYPRODUCTS ${dos_com} VERBATIM)

# build-dos/PLOVEN.ZIP (make dos-zip): the door as a BBS's file area hands it out, its texts
# made from the README and the program's usage text.
set(dos_zip ${CMAKE_BINARY_DIR}/PLOVEN.ZIP)
add_custom_command(OUTPUT ${dos_zip}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-dos-zip ${dos_zip}
    ${dos_com}
  DEPENDS ploven_dos ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make-dos-zip
    ${CMAKE_CURRENT_SOURCE_DIR}/scripts/link_map.py
    ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/examples/PLOVEN.ANS
    ${CMAKE_CURRENT_SOURCE_DIR}/examples/dropfile.txt ${CMAKE_CURRENT_SOURCE_DIR}/examples/USER.LST
    ${CMAKE_CURRENT_SOURCE_DIR}/flow/flow.cpp
  VERBATIM)
add_custom_target(dos_zip DEPENDS ${dos_zip})
