# The two commands a user needs: `make run` (the demo) and `make test` (every test,
# then every test again under AddressSanitizer + UndefinedBehaviorSanitizer, then the
# tests of the concurrent parts under ThreadSanitizer).

JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# ThreadSanitizer runs the tests of the parts that run threads: the transport, the
# framework's server (sessions, dispatch over loopback), the host (foreground server,
# service mode, the real executable) and the calculator page over loopback. Only their
# executables are built there; `-L loopback` selects exactly their tests.
TSAN_TARGETS := test_transport test_server test_host test_app_loopback ORVWS
CMAKE_GEN := -G Ninja
CTEST_ARGS ?= --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: all deps build build-asan build-tsan build-fuzz test test-fast test-asan test-tsan bench fuzz format clean run

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DSANITIZE=address,undefined -DORVWS_BUILD_BENCH=OFF

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSANITIZE=thread -DORVWS_BUILD_BENCH=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

build-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)

# The regular build's tests only (quick feedback while working).
test-fast: build
	ctest --test-dir $(BUILD) $(CTEST_ARGS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) $(CTEST_ARGS)

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) $(CTEST_ARGS) -L loopback

test: test-fast test-asan test-tsan

# Long fuzzing runs with libFuzzer (clang), one target after the other, FUZZ_SECONDS
# each, under AddressSanitizer + UndefinedBehaviorSanitizer. Each run starts from the
# committed corpus and keeps what it finds in $(FUZZ_BUILD)/corpus/<target>; a crash
# leaves its input in $(FUZZ_BUILD)/artifacts/ and fails the target.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 1800
FUZZ_TARGETS ?= request_head form_cookie solve_request

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSANITIZE=address,undefined,fuzzer-no-link -DORVWS_FUZZ=ON -DORVWS_BUILD_BENCH=OFF

build-fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))

fuzz: build-fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts && \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s" && \
	  $(FUZZ_BUILD)/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

bench: build
	./scripts/run-bench.sh $(BUILD)

format:
	find platform transport framework app host tests bench examples \
	  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i

# The demo: build, stage the pump calculation into $(BUILD)/demo/ and serve it until
# Ctrl-C.
run: build
	./scripts/stage-demo.sh $(BUILD)
	@echo "Open http://127.0.0.1:8001/$$/start (Ctrl-C stops the server)"
	exec $(BUILD)/demo/ORVWS -SERVE

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
