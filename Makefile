# make run: set up, build and open the window.
# make test: set up, build the default preset and run its quick suite.
# make check: everything, as CI runs it: the default preset's every test (the package on a clean
# Debian 12 root, the batch systems, format and tidy too), then the sanitizers, ThreadSanitizer,
# the fuzz targets, extended precision in software, ARM64 under emulation (alone: make test-aarch64)
# and the page in a headless browser (alone: make test-web).
# make web: the page, a static folder: build/web/page.
# make package: build/groupsim_<version>_<arch>.deb.

JOBS ?= $(shell nproc)

.PHONY: deps build run test check test-aarch64 web test-web bench bench-web package clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY}$${WAYLAND_DISPLAY}" ]; then \
	    echo "make run: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)."; \
	    echo "Run it from a desktop session, or on a virtual X server: xvfb-run -a make run"; \
	    echo "build/groupsim-cli runs the same model without a window (build/groupsim-cli --help)."; \
	    exit 1; \
	fi
	./build/groupsim

test: build
	ctest --preset default -j $(JOBS)

check: build
	ctest --preset check -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz
	cmake --preset soft
	cmake --build --preset soft -j $(JOBS)
	ctest --preset soft -j $(JOBS)
	$(MAKE) test-aarch64
	$(MAKE) test-web

test-aarch64: deps
	cmake --preset aarch64
	cmake --build --preset aarch64 -j $(JOBS)
	ctest --preset aarch64 -j $(JOBS)

web: deps
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

# The page's runs against groupsim-cli of the default build.
test-web: build web
	ctest --preset web

# The page's speed in headless Chromium against groupsim-cli on the software path.
bench-web: web
	cmake --preset soft
	cmake --build --preset soft -j $(JOBS) --target groupsim-cli
	/usr/bin/python3 bench/web_page_bench.py --page build/web/page --cli build/soft/groupsim-cli

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./build/bench/groupsim-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	./build/bench/groupsim-sweep-bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	./build/bench/groupsim-memory-bench
	/usr/bin/python3 bench/python_sweep_bench.py --build build/bench --jobs 2
	/usr/bin/python3 bench/python_distributed_bench.py --build build/bench
	if [ -x ./build/bench/groupsim-soft-extended-bench ]; then \
	    ./build/bench/groupsim-soft-extended-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; \
	fi
	xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb ./build/bench/groupsim-window-bench

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build
