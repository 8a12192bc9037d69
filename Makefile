# Quillmar: the two commands of the quick start are `make run` and `make test`.
SHELL := /bin/bash
# Whether JOBS was given (on the command line or in the environment): `make
# bench` builds with half the cores unless it was, so that the build leaves
# room on a machine that is measured or shared.
JOBS_ORIGIN := $(origin JOBS)
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN  ?= build-asan
FUZZ  ?= build-fuzz
CLANG ?= build-clang
WEB   ?= build-web
WIN   ?= build-win
# Emscripten's optimiser finds Debian's JavaScript parser (node-acorn) here.
export NODE_PATH := /usr/share/nodejs
# How long `make fuzz` runs each fuzz target, and `make test` (JOBS at a time).
FUZZ_SECONDS ?= 600
FUZZ_TEST_SECONDS ?= 30
# Where `make install` puts the reader, qmpack, the sample issue, the desktop
# entry, the icons and the man pages.
PREFIX ?= /usr/local

# Debian packages the build, the tests and the tools need.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libopenmpt-dev libpng-dev \
            libimagequant-dev libtomlplusplus-dev libcpp-httplib-dev zlib1g-dev libgtest-dev libgmock-dev googletest libbenchmark-dev \
            xvfb xdotool imagemagick console-setup-linux xfonts-base tesseract-ocr clang libclang-rt-14-dev \
            emscripten node-acorn nodejs chromium openbox desktop-file-utils xclip tidy x11-utils clang-format \
            g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev wine64 \
            patchelf lintian libssl-dev unzip

.PHONY: format format-check soak all deps build asan clang-build fuzz-build fuzz issue run install web serve web-test web-figures windows windows-test package publish-test test test-fast bench clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get -o DPkg::Lock::Timeout=900 update -q && apt-get -o DPkg::Lock::Timeout=900 install -y -q $$missing; \
	  else \
	    echo "Missing packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi; \
	if ! command -v npm >/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then apt-get -o DPkg::Lock::Timeout=900 install -y -q npm; \
	  else echo "Missing npm. Run:"; echo "  sudo apt-get install -y npm"; exit 1; fi; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON -DQUILLMAR_BENCH=OFF

asan: deps $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)

# Everything once more with clang, unoptimised and without debug information:
# it only has to compile cleanly (the tests run in the gcc builds).
$(CLANG)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(CLANG) -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O0 -g0"

clang-build: deps $(CLANG)/CMakeCache.txt
	cmake --build $(CLANG) -j $(JOBS)

# The fuzz targets (fuzz/): clang with libFuzzer, which brings its own sanitizers.
$(FUZZ)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_FUZZ=ON \
	  -DQUILLMAR_SANITIZE=OFF -DQUILLMAR_BENCH=OFF

fuzz-build: deps $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all

# Every fuzz target for FUZZ_SECONDS, JOBS at a time; executions per target.
fuzz: fuzz-build
	JOBS=$(JOBS) fuzz/run_fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

# The sample issue is part of the build (build/issue), rebuilt when its sources change.
issue: build

# `make run` builds only what it runs: the reader, qmpack and the sample issue.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quillmar sample_issue
	cd $(BUILD)/issue && ../quillmar

# The web edition (backends/web) with Emscripten into $(WEB)/site, the
# sample issue's files preloaded; chiptune3 (libopenmpt for the sound
# worker) and the browser tests' DevTools client from the committed lock
# file. Emscripten's system libraries come built in Debian's package (its
# cache, /usr/share/emscripten/cache).
backends/web/node_modules/.package-lock.json: backends/web/package.json backends/web/package-lock.json
	cd backends/web && npm ci --no-audit --no-fund

$(WEB)/CMakeCache.txt:
	emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release -DQM_ISSUE_DIR=$(abspath $(BUILD))/issue -DQM_ICON_DIR=$(abspath $(BUILD))/dist/icons

web: build backends/web/node_modules/.package-lock.json $(WEB)/CMakeCache.txt
	cmake --build $(WEB) -j $(JOBS)

# The site on http://127.0.0.1:8017/ for a browser on this machine.
serve: web
	node backends/web/serve.mjs $(WEB)/site 8017

# The web edition in headless Chromium (the system's), against the simulated PC.
WEB_TEST = QM_WEB_SITE=$(abspath $(WEB))/site QM_BUILD=$(abspath $(BUILD)) node --test --test-reporter=spec tests/web/gesture.test.mjs tests/web/lines.test.mjs \
  tests/web/web.test.mjs tests/web/site.test.mjs tests/web/phone.test.mjs tests/web/access.test.mjs
# The web edition's size, start time and idle CPU time.
web-figures: web
	node tests/web/figures.mjs $(abspath $(WEB))/site

web-test: web
	$(WEB_TEST)

# The Windows edition (dist/windows/), cross-built with Debian's mingw-w64:
# quillmar.exe, qmpack.exe and the unit tests in $(WIN)/, and the package
# $(WIN)/quillmar-VERSION-windows-x64.zip (the reader's folder, $(WIN)/reader,
# with the sample issue). Its libraries come from Debian's
# source packages, built once into a cache outside the tree
# (tools/windows/build-deps.sh); the sample issue, the icons and the qmpack
# that packs the zip from $(BUILD), the web build in its web/ folder from $(WEB).
windows: build web
	deps=$$(tools/windows/build-deps.sh $(JOBS) | tail -n 1) && \
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=$(abspath tools/windows/mingw-w64.cmake) -DCMAKE_BUILD_TYPE=Release \
	  -DQM_WIN_DEPS="$$deps" -DQM_LINUX_BUILD=$(abspath $(BUILD)) -DQM_WEB_SITE=$(abspath $(WEB))/site >/dev/null && \
	cmake --build $(WIN) -j $(JOBS)

# The zip's programs under Wine in Xvfb, in a fresh prefix (tests/windows/).
WINDOWS_TEST = tests/windows/windows_test.sh $(WIN) $(BUILD)
windows-test: windows
	$(WINDOWS_TEST)

# make package: the Debian package of the reader (CPack, $(BUILD)/packages/
# quillmar_VERSION_amd64.deb) and the Linux tarball of the sample issue
# (quillmar-VERSION-linux-x86_64.tar.gz, packed by qmpack publish as any
# issue's is).
package: build
	cd $(BUILD) && cpack
	v=$$($(BUILD)/qmpack --version | cut -d' ' -f2) && \
	$(BUILD)/qmpack publish $(BUILD)/issue $(BUILD)/packages --only linux --name quillmar-$$v

# The editions as readers get them (tests/publish/): qmpack publish of
# tests/issue2 with the readers built here, the tarball under Xvfb, the web
# edition in Chromium, the zip under Wine (where make windows built it);
# make package's files.
PUBLISH_TEST = tests/publish/publish_test.sh $(BUILD) $(WEB)/site $$([ -f $(WIN)/reader/quillmar.exe ] && echo $(WIN))
publish-test: package web
	$(PUBLISH_TEST)

# The short fuzz runs come first, so that the test runners' summaries close
# the output. The Windows edition is tested where Wine and mingw-w64 are
# installed (make deps installs them).
test: build asan clang-build fuzz-build web package
	JOBS=$(JOBS) fuzz/run_fuzz.sh $(FUZZ) $(FUZZ_TEST_SECONDS)
	cd $(FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz
	@if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then \
	  $(MAKE) --no-print-directory windows-test; \
	else echo "The Windows edition is not tested: no Wine or mingw-w64 (make deps installs them)"; fi
	$(PUBLISH_TEST)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	$(WEB_TEST)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The fast tests only (CTest label unit: the logic in-process, the layer
# check), in seconds. The other labels: e2e, xvfb, fuzz (build-fuzz).
test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The random sessions at a scale, outside `make test`: SOAK_SESSIONS sessions
# of SOAK_FRAMES frames, half of them under the sanitizers, JOBS at a time.
SOAK_SESSIONS ?= 1000
SOAK_FRAMES ?= 2000
soak: build asan
	tools/soak/soak.sh $(BUILD) $(ASAN) $(SOAK_SESSIONS) $(SOAK_FRAMES) $(JOBS)

# One table of figures: the benchmarks, the host reader under Xvfb (idle,
# music, a page turn in the window, latency, start) and the web edition's
# song in headless Chromium. BENCH_DISPLAY: the X display of the host
# reader's Xvfb (tools/bench/host_costs.py).
ifeq ($(JOBS_ORIGIN),undefined)
bench: JOBS = $(shell n=$$(nproc); echo $$(( n > 1 ? n / 2 : 1 )))
endif
bench: build web
	python3 tools/bench/figures.py --build $(BUILD) --web $(WEB) $(if $(BENCH_DISPLAY),--display $(BENCH_DISPLAY))

# The C++ tree laid out as .clang-format says (make test fails on a file that is not).
format:
	git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' | xargs -0 -P $(JOBS) -n 8 clang-format -i

format-check:
	tools/check_format.sh

clean:
	rm -rf $(BUILD) $(ASAN) $(CLANG) $(FUZZ) $(WEB) $(WIN)
