# The two commands of the README, and the build under them. Only demo and test install packages
# (as root); make and make install name what is missing and stop.
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all demo test install clean

all:
	@bash scripts/install-deps --check build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j

demo:
	bash scripts/install-deps build
	$(MAKE) all
	cd examples && ../$(BUILD)/ploven dropfile.txt

test:
	bash tests/run-all

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-*
