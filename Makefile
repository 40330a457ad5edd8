# Thin wrapper over CMake presets. Every target first makes sure the Debian
# packages it needs are there (installing them when run as root).
.PHONY: all run test bench install deps clean

all: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

run: all
	./build/vextral $(ARGS)

# The fuzzers run first so that the test runner's summary closes the output.
test: deps
	cmake --preset test >/dev/null
	cmake --build --preset test
	bash scripts/run-fuzzers.sh
	ctest --preset test

bench: all
	./build/vextral_bench
	bash scripts/bench-idle.sh build/vextral

install: all
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

deps:
	@bash scripts/install-deps.sh

clean:
	rm -rf build build-test build-fuzz
