# Thin wrappers over CMake and CTest. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test screenshots bench format clean

all: build

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the program and its files: a first `make run` does not wait for the tests to build.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vt_program
	@$(BUILD_DIR)/bin/veltrosa

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC ctest --output-on-failure -j $(JOBS)

# Pictures of the chart tabs, the lookup tab and the chart report pages, drawn offscreen.
screenshots: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vt_screenshots
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC \
		VT_SHOT_DIR=$(abspath $(BUILD_DIR))/screenshots tools/vt_screenshots
	@echo "Pictures in $(BUILD_DIR)/screenshots/"

bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(BUILD_DIR)-clang
