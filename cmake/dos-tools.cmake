# The x86 tools the DOS door and its test programs are built with: the host's own on an x86
# host, Debian's i686 cross tools (g++-i686-linux-gnu, binutils-i686-linux-gnu) on any other,
# whose own compiler and binutils make no x86 code.
include_guard(GLOBAL)
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64|i[3-6]86)$")
  set(PLOVEN_DOS_TOOL_PREFIX "")
else()
  set(PLOVEN_DOS_TOOL_PREFIX "i686-linux-gnu-")
endif()
