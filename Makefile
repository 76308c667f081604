# Task runner over CMake.
#   make demo   build everything (release) and run plavexdemo on input/sample.nist
#   make test   build the default configuration, then build with AddressSanitizer +
#               UndefinedBehaviorSanitizer and run the tests
#   make bench  build the benchmarks (release)
#   make fuzz   build the libFuzzer targets with clang
JOBS ?= $(shell nproc)

.PHONY: deps demo test bench fuzz clean
deps:
	./scripts/install-deps.sh

demo: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAVEX_TESTS=OFF -DPLAVEX_BENCH=OFF
	cmake --build build -j $(JOBS)
	cd build && ./plavexdemo

# The default configuration (as `cmake -S . -B build && cmake --build build`
# makes it) is built first, so that a configuration that stops linking fails.
test: deps
	cmake -S . -B build-default
	cmake --build build-default -j $(JOBS)
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAVEX_SANITIZE=ON -DPLAVEX_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAVEX_TESTS=OFF
	cmake --build build-release -j $(JOBS)

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DPLAVEX_FUZZ=ON -DPLAVEX_TESTS=OFF -DPLAVEX_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf build build-default build-asan build-release build-fuzz
