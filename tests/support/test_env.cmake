# The environment every test runs in, and gives each program it starts, whatever the caller has
# set: a system PATH, a HOME of the build's own, /tmp for TMPDIR, UTC, and neither a locale nor
# a terminal (a test that means one sets it for itself). TMPDIR is short, not in the build tree:
# tests name their scratch directories in drop files, whose data directory holds 80 bytes, and
# a package build's tree alone is deeper than that. The tests remove what they make there.
# One list, used twice: CTest takes it as its own environment before it runs a test
# (test_env_reset.cmake.in), and the test binary builds its children's environments from it
# (test_env.cpp, through the generated test_env_list.h).
set(PLOVEN_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/home)
set(PLOVEN_TEST_TMPDIR /tmp)
set(PLOVEN_TEST_ENV
  PATH=/usr/local/bin:/usr/bin:/bin
  HOME=${PLOVEN_TEST_HOME}
  TMPDIR=${PLOVEN_TEST_TMPDIR}
  TZ=UTC
  # Python, which the harnesses of many tests are, would give the programs it starts LC_CTYPE
  # when no locale is set (its locale coercion); its own text stays UTF-8 in its UTF-8 mode.
  PYTHONCOERCECLOCALE=0)
if(PLOVEN_SANITIZE)
  # Any report of the sanitizers fails the test it comes in. LeakSanitizer cannot run under a
  # user-mode emulator (a machine whose /proc/cpuinfo is not of its own architecture, as
  # machine_emulated() in tests/e2e_support.cpp tells): there it is off, on hardware on.
  set(leaks 1)
  file(READ /proc/cpuinfo cpuinfo)
  if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(arm|aarch64)")
    string(FIND "${cpuinfo}" "vendor_id" foreign)
  else()
    string(FIND "${cpuinfo}" "CPU implementer" foreign)
  endif()
  if(NOT foreign EQUAL -1)
    set(leaks 0)
    message(STATUS "This machine is emulated: the sanitized tests run without LeakSanitizer")
  endif()
  list(APPEND PLOVEN_TEST_ENV
    ASAN_OPTIONS=detect_leaks=${leaks}:abort_on_error=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
endif()
file(MAKE_DIRECTORY ${PLOVEN_TEST_HOME})

set(entries "")
foreach(entry IN LISTS PLOVEN_TEST_ENV)
  string(REPLACE "\\" "\\\\" entry "${entry}")
  string(REPLACE "\"" "\\\"" entry "${entry}")
  string(APPEND entries "    \"${entry}\",\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/test_env_list.h.in
  ${PROJECT_BINARY_DIR}/tests/support/test_env_list.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/test_env_reset.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/test_env_reset.cmake @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_CURRENT_BINARY_DIR}/test_env_reset.cmake)

# And for the tests that run outside CTest (tests/install-test): the same list in a command,
# tests/test-env in the build tree, that runs its arguments in it.
set(words "")
foreach(entry IN LISTS PLOVEN_TEST_ENV)
  string(REPLACE "'" "'\\''" entry "${entry}")
  string(APPEND words " '${entry}'")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test-env CONTENT
  "#!/bin/sh\n# Runs its arguments in the tests' own environment (tests/support/test_env.cmake).\nexec env -i${words} \"$@\"\n"
  @ONLY)
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/test-env PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
