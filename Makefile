# SPDX-License-Identifier: GPL-3.0-or-later
# The two set-up commands of the README: `make demo` and `make test`.
MAKEFLAGS += --no-print-directory
# Every target installs what is missing first (scripts/install-deps).

JOBS        ?= $(shell nproc)
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
MATRIX_BUILD ?= build-matrix
DEB_BUILD   ?= build-deb
WINDOWS_BUILD ?= build-windows
WEB_BUILD   ?= build-web
WEB_PORT    ?= 8000
FUZZ_SECONDS ?= 600
SOAK_KEYS   ?= 10000

.PHONY: all deps build asan fuzz-build test unit-test asan-test fuzz-short build-matrix package package-test \
        windows windows-build windows-test web web-build web-serve web-test \
        demo fuzz soak bench samples format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOSGFX_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDOSGFX_SANITIZE=ON -DDOSGFX_WERROR=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOSGFX_FUZZ=ON -DDOSGFX_WERROR=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# The Windows programs, cross-built with mingw-w64 against libraries built from Debian's sources
# (once per build directory), and the zip of them in dist/.
windows-build: deps
	@scripts/install-deps windows
	@JOBS=$(JOBS) scripts/windows-deps $(WINDOWS_BUILD)
	@cmake --no-warn-unused-cli -S . -B $(WINDOWS_BUILD) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOSGFX_WERROR=ON \
	    -DDOSGFX_LINUX_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows: windows-build
	@scripts/windows-zip $(WINDOWS_BUILD) dist

# The Windows unit and whole-program tests under Wine, and the Windows programs against the Linux
# ones (label windows-e2e); the test files that cannot run under Wine are listed with the reason.
# A failed test runs once more (--repeat until-pass:2): on a loaded machine a test of a pure
# function was seen to fail once under Wine and pass again; a test that fails twice fails.
windows-test: windows-build build
	@cd $(WINDOWS_BUILD) && { ctest --output-on-failure -j $(JOBS) --repeat until-pass:2 \
	    --output-junit ctest-results.xml; \
	    rc=$$?; $(CURDIR)/scripts/test-report ctest-results.xml windows-skipped-tests.txt; exit $$rc; }

# The web page in dist/web: the viewer and dosgfx built with Debian's emscripten against
# libraries built from Debian's sources (once per build directory), for size (the page is
# downloaded), and the page around them.
web-build: deps
	@scripts/install-deps web
	@JOBS=$(JOBS) scripts/web-deps $(WEB_BUILD)
	@NODE_PATH=/usr/share/nodejs cmake -S . -B $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-web.cmake \
	    -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DDOSGFX_WERROR=ON >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

web: web-build
	@scripts/web-site $(WEB_BUILD) dist/web

# Serves dist/web on 127.0.0.1 (WEB_PORT, 8000 by default) until stopped.
web-serve: web
	@echo "web-serve: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends it)"
	@python3 -m http.server --bind 127.0.0.1 --directory dist/web $(WEB_PORT)

# The page in headless Chromium against the Linux programs (scripts/web-test).
web-test: web build
	@scripts/web-test $(WEB_BUILD) $(BUILD) dist/web

# The ctest phases end with their counts and the names of the tests that did not run, and why.
unit-test: build
	@cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) --output-junit ctest-results.xml; rc=$$?; \
	    $(CURDIR)/scripts/test-report ctest-results.xml; exit $$rc; }

asan-test: asan
	@cd $(ASAN_BUILD) && { ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS) -LE e2e --output-junit ctest-results.xml; rc=$$?; \
	    $(CURDIR)/scripts/test-report ctest-results.xml; exit $$rc; }

fuzz-short: fuzz-build
	@scripts/run-fuzzers $(FUZZ_BUILD) short

# The builds that must pass warning-free: GCC and clang, Release and RelWithDebInfo, and Debian's
# hardened flags (scripts/build-matrix).
build-matrix: deps
	@JOBS=$(JOBS) scripts/build-matrix $(MATRIX_BUILD)

# dosgfx_VERSION_ARCH.deb in the top directory, built as Debian builds packages.
package: deps
	@JOBS=$(JOBS) scripts/package $(DEB_BUILD)

package-test: package
	@scripts/package-test $(DEB_BUILD)

# Everything: the unit, whole-program and end-to-end tests, the same again under ASan and UBSan,
# a short run of every fuzzer, the build matrix and the package (the phases of scripts/test-all).
test:
	@MAKE=$(MAKE) scripts/test-all

demo: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target viewer
	@scripts/demo $(BUILD)

fuzz: fuzz-build
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers $(FUZZ_BUILD) long

soak: asan
	@scripts/soak $(ASAN_BUILD) $(SOAK_KEYS)

bench: build
	@scripts/bench $(BUILD)

samples: build
	@$(BUILD)/make-samples samples

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(MATRIX_BUILD) $(DEB_BUILD)
