# Set-up, build, run and test. Every target installs what it needs first.

BUILD     ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
JOBS      ?= $(shell nproc)
CMAKE_GEN := -G Ninja

# Every Debian package the build, the tests and the benchmarks need (xvfb and
# xauth: the window test runs the game on a virtual X server; openbox and
# libx11-dev: the desktop tests add a window manager and ask the server
# where the window stands).
PACKAGES := build-essential cmake ninja-build ccache pkg-config \
	libgtest-dev libgmock-dev libbenchmark-dev \
	zlib1g-dev libpng-dev libjpeg62-turbo-dev libopenjp2-7-dev \
	libogg-dev libvorbis-dev libboost-dev libsdl2-dev \
	libfreetype-dev libpixman-1-dev \
	xvfb xauth openbox libx11-dev

# What only `make fuzz` needs: clang with its libFuzzer and sanitizer run-times.
FUZZ_PACKAGES := clang libclang-rt-dev

.PHONY: deps fuzz-deps configure build run test test-main test-sanitize test-tsan bench fuzz clean

# Installs the packages of $(1) that are missing.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages:" $$missing; \
	    echo "Run 'sudo make $(2)' once, then run make again."; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES),deps)

fuzz-deps: deps
	$(call install_missing,$(FUZZ_PACKAGES),fuzz-deps)

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DWERROR=ON

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# On a desktop the game opens in a window. Without one it says so and plays
# the demo of tools/demo/walk.txt headless (with a data folder of its own),
# writing the frames it shoots to $(BUILD)/frames/.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  cd $(BUILD)/bin && ./merlafund; \
	else \
	  echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are not set): playing the demo headless;"; \
	  echo "its frames go to $(abspath $(BUILD))/frames/."; \
	  mkdir -p $(BUILD)/frames && cd $(BUILD)/bin && \
	  QX_BACKEND=headless QX_INPUT=$(CURDIR)/tools/demo/walk.txt QX_FRAMES=$(abspath $(BUILD))/frames \
	    XDG_DATA_HOME=$(abspath $(BUILD))/demo-data ./merlafund; \
	fi

test: test-main test-sanitize test-tsan

# The time limits are hang guards sized for a slow two-core machine: a
# whole-game test there takes minutes, and several times longer under the
# sanitizers.
test-main: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 900

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) $(CMAKE_GEN) -DWERROR=ON -DSANITIZE=ON -DQX_BUILD_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SAN_BUILD) -j $(JOBS) --output-on-failure --timeout 1800

# ThreadSanitizer over the test binaries that run threads (the CMake list
# QX_THREAD_TESTS, ctest label "threads"); tests/tsan.supp says why each of
# its entries is there.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DWERROR=ON -DTSAN=ON -DQX_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target thread_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) -L threads -j $(JOBS) --output-on-failure --timeout 1800

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Builds the fuzz targets with clang, writes their seeds, then runs each for
# FUZZ_SECONDS (FUZZ_TARGETS picks some), FUZZ_JOBS of them side by side, on
# its corpus in $(FUZZ_BUILD)/corpus. Stops at the first target that finds a
# crash, leak, hang or undefined behaviour; the reproducer is saved in
# $(FUZZ_BUILD)/crashes.
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DQX_FUZZ=ON -DQX_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	$(FUZZ_BUILD)/bin/fuzz_mkseeds . $(FUZZ_BUILD)/seeds
	fuzz/run.sh . $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
