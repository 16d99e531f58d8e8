# The x86 tools the DOS door and its test programs are built with: the host's own on an x86
# host, Debian's i686 cross tools (g++-i686-linux-gnu, binutils-i686-linux-gnu) on any other,
# whose own compiler and binutils make no x86 code.
include_guard(GLOBAL)
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64|i[3-6]86)$")
  set(PLOVEN_DOS_TOOL_PREFIX "")
else()
  set(PLOVEN_DOS_TOOL_PREFIX "i686-linux-gnu-")
endif()
# The DOS door's tests, and the DOS programs they run it with, are built where these tools are
# found (make test installs them where Debian has them: not on armhf).
find_program(PLOVEN_DOS_AS ${PLOVEN_DOS_TOOL_PREFIX}as)
find_program(PLOVEN_DOS_OBJDUMP ${PLOVEN_DOS_TOOL_PREFIX}objdump)
if(PLOVEN_DOS_AS AND PLOVEN_DOS_OBJDUMP)
  set(PLOVEN_DOS_TOOLS ON)
else()
  set(PLOVEN_DOS_TOOLS OFF)
endif()
