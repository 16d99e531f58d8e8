# The two commands of the README, and the build under them.
BUILD ?= build

.PHONY: all demo test clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j

demo: all
	cd examples && ../$(BUILD)/ploven dropfile.txt

test:
	bash tests/run-all

clean:
	rm -rf $(BUILD) build-*
