# `make run` builds and starts the application; `make test` builds and runs
# every test; `make build` builds the optimised application folder. Each
# installs whatever Debian packages are missing first.

JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RELEASE_BUILD := build/release
BENCH_BUILD := build/bench
FUZZ_BUILD := build/fuzz

.PHONY: setup run test test-sanitized test-release sanitized-build sanitized-run release-tests-build release-tests-run build bench fuzz clean

setup:
	bash scripts/setup.sh

# Every test runs twice: on a debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and on the optimised build users get, where
# timing differs most.
TEST_TIMEOUT ?= 600
RELEASE_TEST_BUILD := build/release-tests

# The optimised build compiles while the sanitised tests run, at a lower
# priority: the tests wait on processes and files much of the time, and the
# compiler takes what they leave. Its tests run after the sanitised ones, on
# their own: some hold the program to a time bound, which a compiler at the
# same priority beside them made it miss. Its output is shown once it is done.
test: sanitized-build
	@nice -n 15 $(MAKE) --no-print-directory release-tests-build > build/release-tests-build.log 2>&1 & build=$$!; \
	$(MAKE) --no-print-directory sanitized-run; tests=$$?; \
	wait $$build; built=$$?; \
	echo "--- the optimised build, compiled beside the tests ---"; tail -n 40 build/release-tests-build.log; \
	[ $$tests -eq 0 ] && [ $$built -eq 0 ]
	$(MAKE) --no-print-directory release-tests-run

test-sanitized: sanitized-build
	$(MAKE) --no-print-directory sanitized-run

test-release: release-tests-build
	$(MAKE) --no-print-directory release-tests-run

# Every build compiles with clang, which the setup installs: it compiles our
# code in a third to a half of GCC's time, optimised or instrumented. GCC
# builds where clang is missing.
CLANG = $$(command -v clang++ >/dev/null && echo -DCMAKE_C_COMPILER=$$(command -v clang) -DCMAKE_CXX_COMPILER=$$(command -v clang++))
# A build folder configured with another compiler starts afresh: CMake would
# throw its cache away itself, and the options given with it.
FRESH = cache=$(1)/CMakeCache.txt; want=$$(command -v clang++ || true); \
	if [ -f $$cache ] && [ -n "$$want" ] && \
	  [ "$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $$cache)" != "$$want" ]; then rm -f $$cache; fi

sanitized-build: setup
	@$(call FRESH,$(TEST_BUILD))
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON $(CLANG)
	cmake --build $(TEST_BUILD) -j $(JOBS)

sanitized-run:
	cd $(TEST_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

release-tests-build: setup
	@$(call FRESH,$(RELEASE_TEST_BUILD))
	cmake -S . -B $(RELEASE_TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON $(CLANG)
	cmake --build $(RELEASE_TEST_BUILD) -j $(JOBS)

# Alone, the optimised tests leave a third of the cores idle while they wait
# on processes, files and clocks: one entry more than there are cores fills it.
release-tests-run:
	cd $(RELEASE_TEST_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $$(( $(JOBS) + 1 )) --timeout $(TEST_TIMEOUT)

# The build users run is optimised.
build: setup
	@$(call FRESH,$(RELEASE_BUILD))
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF $(CLANG)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# Starts the optimised application; arguments after ARGS= are image paths to open.
run: build
	$(RELEASE_BUILD)/Vorlane/bin/Tarnwick $(ARGS)

bench: setup
	@$(call FRESH,$(BENCH_BUILD))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF -DTARNWICK_BENCHMARKS=ON $(CLANG)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@# Every benchmark runs, whatever one before it missed; the run fails at the end if any did.
	@missed=; for b in $(BENCH_BUILD)/Benchmarks/*Benchmark; do \
	  QT_QPA_PLATFORM=offscreen $$b || missed="$$missed $$(basename $$b)"; \
	done; \
	if [ -n "$$missed" ]; then echo "goals missed in:$$missed"; exit 1; fi

# libFuzzer targets need clang; FUZZ_SECONDS bounds each run.
FUZZ_SECONDS ?= 60
# FUZZERS picks targets by name pattern, e.g. FUZZERS=RelayFrameFuzzer.
FUZZERS ?= *Fuzzer
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_TESTS=OFF -DTARNWICK_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	# New inputs go to a corpus in the build folder; the seeds in Fuzz/corpus are only read.
	for f in $(FUZZ_BUILD)/Fuzz/$(FUZZERS); do \
	  name=$$(basename $$f); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/artifacts/$$name; \
	  seeds=; [ -d Fuzz/corpus/$$name ] && seeds=Fuzz/corpus/$$name; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$name/ \
	    $(FUZZ_BUILD)/corpus/$$name $$seeds || exit 1; \
	done

clean:
	rm -rf build
