# The two commands of the README, and the build under them. Only demo, test and deb install
# packages (as root); make and make install name what is missing and stop.
BUILD ?= build
PREFIX ?= /usr/local
DEB_DIR ?= build-deb

.PHONY: all programs demo test install deb clean

all:
	@bash scripts/install-deps --check build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j

# The two programs only: a demo needs no test binary.
programs:
	@bash scripts/install-deps --check build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j --target ploven ploven-sysop

# A visit on the sample data through the sysop's console, which shows it in any terminal.
demo:
	bash scripts/install-deps demo
	$(MAKE) programs
	$(BUILD)/ploven-sysop try examples

test:
	bash tests/run-all

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built in DEB_DIR; prints the .deb's path.
deb:
	bash scripts/build-deb "$(DEB_DIR)"

clean:
	rm -rf $(BUILD) build-*
