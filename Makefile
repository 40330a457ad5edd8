# Thin wrapper over CMake presets. Every target first makes sure the Debian
# packages it needs are there (installing them when run as root): the program
# needs only its run group, the tests and the benchmarks bring their own.
.PHONY: all run test bench install deps clean

all: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

run: all
	./build/vextral $(ARGS)

# The fuzzers run first so that the test runner's summary closes the output.
test:
	@bash scripts/install-deps.sh test
	cmake --preset test >/dev/null
	cmake --build --preset test
	bash scripts/run-fuzzers.sh
	ctest --preset test

bench:
	@bash scripts/install-deps.sh bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	./build-bench/vextral_bench
	bash scripts/bench-idle.sh build-bench/vextral

install: all
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

deps:
	@bash scripts/install-deps.sh run

clean:
	rm -rf build build-test build-fuzz build-bench
