# Two commands do all set-up on a fresh Debian machine:
#   make run [PHOTO=path]   install what is missing, configure, build, start the editor
#   make test               the same set-up, then the whole test suite
BUILD ?= build
JOBS ?= $(shell nproc)
PHOTO ?=
CMAKE_FLAGS ?=
# Let ccache reuse objects between clones in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Compiles that use a precompiled header are cached too.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# The resource compiler stamps every file with its time on disk, which a fresh clone sets anew: one
# fixed time keeps the generated resource sources (and their objects in the cache) the same.
export QT_RCC_SOURCE_DATE_OVERRIDE ?= 1577836800

.PHONY: all deps configure build run test bench fuzz clean stampwell

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/Tessaro $(PHOTO)

stampwell: build
	./$(BUILD)/bin/Stampwell $(PHOTO) KelvorPrintDel

# GL tests need an X display: the whole suite runs under a private Xvfb (Mesa llvmpipe);
# every other test selects the offscreen platform itself.
test: build
	xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The benchmarks also compare the pipeline with a libvips chain.
bench:
	@bash scripts/install-deps.sh libvips-dev libvips-tools
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_BUILD_TESTS=OFF -DTESSARO_BUILD_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash bench/run.sh $(BUILD)-bench

# libFuzzer targets (clang); run one with e.g. build-fuzz/fuzz/fuzz_lut -max_total_time=180
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DTESSARO_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target $$(ls tests/fuzz/fuzz_*.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$$//')

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
