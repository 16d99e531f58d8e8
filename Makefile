# The two commands of the README, and the build under them. Only demo and test install packages
# (as root); make and make install name what is missing and stop.
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all demo test install clean

all:
	@bash scripts/install-deps --check build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j

# A visit on the sample data through the sysop's console, which shows it in any terminal.
demo:
	bash scripts/install-deps demo
	$(MAKE) all
	$(BUILD)/ploven-sysop try examples

test:
	bash tests/run-all

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-*
