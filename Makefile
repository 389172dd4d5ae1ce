# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Quarnel's front door: `make run` and `make test` set up, configure and build as needed.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
ifneq ($(CI),)
CMAKE_ARGS += -DQUARNEL_WERROR=ON
endif

# The Windows cross build (MinGW-w64): quarnel.exe, quarnel-cli.exe, the zip and the MSI;
# for `make test`, their suites.
WINBUILD ?= build-win
WIN_CMAKE_ARGS ?=

export BUILD JOBS CMAKE_ARGS WINBUILD WIN_CMAKE_ARGS

.PHONY: all bootstrap configure build run test check bench fuzz install package clean windows FORCE

all: build

bootstrap:
	@scripts/bootstrap

# Configuring runs only when what it reads has changed, so that a second `make check`
# spends its time in the tests: the bootstrap's package list (run again when it changes)
# and CMAKE_ARGS. The build watches the rest itself (ninja runs CMake again when a
# CMakeLists.txt or anything else that CMake read has changed).
BOOTSTRAP_STAMP := $(BUILD)/.quarnel-bootstrap
ARGS_STAMP := $(BUILD)/.quarnel-cmake-args

$(BOOTSTRAP_STAMP): scripts/bootstrap
	@scripts/bootstrap
	@mkdir -p $(BUILD) && touch $@

# Rewritten only when the arguments differ, so that its date is when they last changed.
$(ARGS_STAMP): FORCE
	@mkdir -p $(BUILD) && echo "$(CMAKE_ARGS)" | cmp -s - $@ || echo "$(CMAKE_ARGS)" >$@

$(BUILD)/build.ninja: $(BOOTSTRAP_STAMP) $(ARGS_STAMP)
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >$(BUILD)/configure.log 2>&1 || { cat $(BUILD)/configure.log; exit 1; }
	@touch $@

configure: $(BUILD)/build.ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run

test: build
	@scripts/test

# The quick loop of a change: the build and its unit, command-line and dialog suites (the
# main leg), without lint, the sanitizer and thread builds, fuzzing, Windows and the package.
check: build
	@scripts/test-legs/10-main

# Runs every fuzz target for FUZZ_SECONDS (default 60) in its own sanitizer build.
fuzz: bootstrap
	@scripts/fuzz

# The zip and the MSI carry the native build's demo database, so that is made first.
windows: configure
	@cmake --build $(BUILD) -j $(JOBS) --target demo_db
	@scripts/configure-windows
	@cmake --build $(WINBUILD) -j $(JOBS) --target quarnel quarnel-cli windows_zip windows_msi

# Benchmarks against libmaxminddb, in a Release build of their own (build-bench).
bench:
	@scripts/bench $(BENCH_ARGS)

install: build
	@cmake --install $(BUILD)

# The Debian package $(BUILD)/quarnel_VERSION-1_ARCH.deb, from a build of its own
# (build-deb, prefix /usr), checked by lintian.
package: bootstrap
	@scripts/package

clean:
	rm -rf $(BUILD) $(WINBUILD) build-bench build-asan build-tsan build-fuzz build-deb
