# The README's commands. Everything real lives in CMake; this file only strings the steps together.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps configure build run test sanitize bench fuzz demo demo-stop install clean

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Starts Files; extra arguments (a folder to open) go in ARGS: make run ARGS=/tmp
run: build
	@$(BUILD)/src/main/file-explorer $(ARGS)

# Files on a generated collaboration workspace served by the service emulator (a FUSE mount);
# the emulator stops when Files ends. demo-stop cleans up after a Files that was killed.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target file-explorer vemo-collab-service vemo-collab-demo
	@scripts/demo --build $(BUILD) start

demo-stop:
	@scripts/demo --build $(BUILD) stop

# The programs, the menu entry, the icon and the D-Bus service under PREFIX (DESTDIR honoured).
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target file-explorer files-ctl
	@cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The program and every test built with clang under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in build-asan; the first finding fails the test that caused it.
sanitize: deps
	@if [ ! -f build-asan/build.ninja ]; then CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DFILES_SANITIZE=ON; fi
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	@status=0; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_counters_tabular=true || status=1; done; exit $$status

# Each fuzzer runs FUZZ_SECONDS on its seed corpus (copied, so the tree stays clean) and the
# run fails at the first crash, leak, sanitizer finding or input that takes over 30 s; the input
# is kept in build-fuzz/artifacts, the whole log in build-fuzz/fuzz_NAME.log.
FUZZ_SECONDS ?= 60
fuzz: deps
	@if [ ! -f build-fuzz/build.ninja ]; then CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFILES_FUZZ=ON; fi
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@mkdir -p build-fuzz/artifacts
	@for f in build-fuzz/fuzz/fuzz_*; do [ -f $$f ] && [ -x $$f ] || continue; name=$${f##*/fuzz_}; \
	  mkdir -p build-fuzz/corpus/$$name; cp -n fuzz/corpus/$$name/* build-fuzz/corpus/$$name/ 2>/dev/null; \
	  echo "== fuzz_$$name: $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=20000 -timeout=30 -verbosity=0 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/$$name- build-fuzz/corpus/$$name > build-fuzz/fuzz_$$name.log 2>&1; \
	  status=$$?; sed '/Recommended dictionary/,/End of recommended dictionary/d' build-fuzz/fuzz_$$name.log; \
	  [ $$status -eq 0 ] || exit 1; done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
