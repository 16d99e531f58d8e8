# The DOS door's compiler: an x86 g++ (cmake/dos-tools.cmake) making real-mode code for a 386
# (-m16), with no C library, no exceptions, no RTTI and no x87 (the program runs with or without
# a coprocessor; a float operation would need the soft-float helpers of libgcc, which is not
# linked).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
include(${CMAKE_CURRENT_LIST_DIR}/dos-tools.cmake)
set(CMAKE_CXX_COMPILER ${PLOVEN_DOS_TOOL_PREFIX}g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -mno-80387 -mno-mmx -mno-sse -mpreferred-stack-boundary=2 \
-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector \
-fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-tree-loop-distribute-patterns \
-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -Wl,--gc-sections -Wl,--build-id=none")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
