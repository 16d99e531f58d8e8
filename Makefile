# The two commands of the README, and the build under them.
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all demo test install clean

all:
	bash tests/install-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j

demo: all
	cd examples && ../$(BUILD)/ploven dropfile.txt

test:
	bash tests/run-all

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-*
