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
# A machine that is a user-mode emulator's (scripts/machine-emulated) runs the tests all the same,
# but for what an emulator cannot do (tests/e2e_support.h): LeakSanitizer among it.
execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/machine-emulated RESULT_VARIABLE status)
if(status EQUAL 0)
  set(PLOVEN_MACHINE_EMULATED 1)
  message(STATUS "This machine is emulated: the tests skip what an emulator cannot run")
else()
  set(PLOVEN_MACHINE_EMULATED 0)
endif()
if(PLOVEN_SANITIZE)
  # Any report of the sanitizers fails the test it comes in.
  if(PLOVEN_MACHINE_EMULATED)
    set(leaks 0)
  else()
    set(leaks 1)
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
