# The two commands of the README, and the build under them. Only demo, test, ports and deb
# install packages (as root); make, make check and make install name what is missing and stop.
BUILD ?= build
PREFIX ?= /usr/local
DEB_DIR ?= build-deb
DOS_BUILD ?= build-dos
# How many compilers and tests run at once (JOBS=4 on a shared or a small machine).
JOBS ?= $(shell nproc)
# The Linux build of make, make check and make test: RelWithDebInfo, which CMakeLists.txt sets
# at Release's -O3, so that the warnings of an optimised build are those of the build the tests run.
OPTIMISED = -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The DOS door the DOS tests run: DOS_BUILD's, named to the test build at each configure.
DOS_DOOR = -DPLOVEN_DOS_COM=$(abspath $(DOS_BUILD))/PLOVEN.COM \
  -DPLOVEN_DOS_ZIP=$(abspath $(DOS_BUILD))/PLOVEN.ZIP

.PHONY: all programs demo dos dos-zip check ports test install deb clean

all:
	@bash scripts/install-deps --check build
	cmake -S . -B $(BUILD) $(OPTIMISED) $(DOS_DOOR)
	cmake --build $(BUILD) -j $(JOBS)

# The two programs only: a demo needs no test binary.
programs:
	@bash scripts/install-deps --check build
	cmake -S . -B $(BUILD) $(OPTIMISED) $(DOS_DOOR)
	cmake --build $(BUILD) -j $(JOBS) --target ploven ploven-sysop

# A visit on the sample data through the sysop's console, which shows it in any terminal.
demo:
	@PLOVEN_APT_LOG=$(BUILD)/apt.log bash scripts/install-deps demo
	$(MAKE) programs
	$(BUILD)/ploven-sysop try examples

# The DOS door, build-dos/PLOVEN.COM (DOS_BUILD/PLOVEN.COM): the same core as real-mode code for
# a 386, with platform/dos/.
dos:
	@bash scripts/install-deps --check dos
	cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/dos-toolchain.cmake -DPLOVEN_DOS=ON \
	  -DCMAKE_BUILD_TYPE=MinSizeRel $(DOS_OPTIONS)
	cmake --build $(DOS_BUILD) -j $(DOS_JOBS)

# The DOS door packed as a BBS's file area hands it out: DOS_BUILD/PLOVEN.ZIP.
dos-zip: dos
	cmake --build $(DOS_BUILD) --target dos_zip

# The quick loop: both doors built with warnings as errors, then the whole suite under CTest
# (the one test binary, the DOS door's tests in DOSBox). Installs nothing; make test does more.
# Where Debian has no compiler of x86 code (armhf) there is no DOS door, and no DOS tests.
check:
	@bash scripts/install-deps --check check
	@if bash scripts/install-deps --check dos >/dev/null 2>&1; then \
	  $(MAKE) dos-zip DOS_OPTIONS=-DPLOVEN_WERROR=ON DOS_JOBS=$(JOBS); \
	else bash scripts/install-deps --check dos || true; fi
	cmake -S . -B $(BUILD) $(OPTIMISED) -DPLOVEN_WERROR=ON $(DOS_DOOR)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The door for every Linux host, build-ports/ARCH/ploven for x86-64, i386, arm64 and armhf (ARCH
# as Debian names it: amd64, i386, arm64, armhf), each static, checked and run through the door's
# end-to-end tests, under the user-mode emulator where this machine cannot run it.
ports:
	@PLOVEN_APT_LOG=$(BUILD)/apt.log bash scripts/install-deps ports
	cmake -S . -B $(BUILD) $(OPTIMISED) $(DOS_DOOR)
	cmake --build $(BUILD) -j $(JOBS) --target ploven_tests
	bash scripts/ports $(BUILD)

test:
	DOS_BUILD=$(DOS_BUILD) JOBS=$(JOBS) bash tests/run-all

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian packages ploven and ploven-sysop, built in DEB_DIR; prints the .debs' paths.
deb:
	bash scripts/build-deb "$(DEB_DIR)"

clean:
	rm -rf $(BUILD) build-*
