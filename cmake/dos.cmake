# The DOS door, PLOVEN.COM: the core with platform/dos/ (included by the top level when the
# build is configured with cmake/dos-toolchain.cmake and PLOVEN_DOS=ON; `make dos` does that).
add_executable(ploven_dos
  flow/main.cpp
  platform/dos/clock.cpp
  platform/dos/console.cpp
  platform/dos/dos.cpp
  platform/dos/files.cpp
  platform/dos/keys.cpp
  platform/dos/libc.cpp
  platform/dos/memory.cpp
  platform/dos/session.cpp
  platform/dos/start.cpp
  platform/dos/waits.cpp)
target_link_libraries(ploven_dos PRIVATE ploven_core ploven_text)
set(com_script ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/com.ld)
# The map gives the test the end of the code, so that only code is disassembled.
target_link_options(ploven_dos PRIVATE -T ${com_script}
  -Wl,-Map=${CMAKE_BINARY_DIR}/PLOVEN.map)
set_target_properties(ploven_dos PROPERTIES OUTPUT_NAME PLOVEN SUFFIX .COM
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINK_DEPENDS ${com_script})
