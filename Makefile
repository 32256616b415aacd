# The two commands of the README. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= 2

.PHONY: all deps configure build test demo clean sanitize fuzz

all: build

deps:
	scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	-$(BUILD_DIR)/tools/velm-gfx-info
	cd $(BUILD_DIR) && ctest --output-on-failure

# With a display, play in a window; without one, capture the whole production.
demo: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "velm: playing the production in a window (Escape ends it)"; \
	  $(BUILD_DIR)/velm; \
	else \
	  mkdir -p out; \
	  echo "velm: no display found, capturing the production to out/velm.mp4"; \
	  $(BUILD_DIR)/capture/velm-capture --video out/velm.mp4 && echo "velm: the video is in out/velm.mp4"; \
	fi

# The whole test suite and a short capture with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own.
SANITIZE_DIR ?= build-asan
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE= \
	  -DCMAKE_CXX_FLAGS="-O1 -g $(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(SANITIZE_DIR)/capture/velm-capture --fps 5 --at 3,60,120,170 --png-dir $(SANITIZE_DIR)/stills

# libFuzzer targets (clang): each for a million executions.
fuzz: deps
	scripts/fuzz.sh

clean:
	rm -rf $(BUILD_DIR)
