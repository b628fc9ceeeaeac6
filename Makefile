# SPDX-License-Identifier: MIT
# Entry points over CMake: `make run` and `make test` work on a fresh machine.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build release run test install package clean bench fuzz

all: build

# Installs the Debian packages the build and the tests need, when missing.
deps:
	scripts/install-deps

build: deps
	cmake --preset default
	cmake --build build/default -j $(JOBS)

# MAINTAINER='Name <mail>' sets the Debian package's Maintainer field (kept
# in build/release's cache for the builds after).
release: deps
	cmake --preset release $(if $(MAINTAINER),-DRELVEX_PACKAGE_MAINTAINER='$(MAINTAINER)')
	cmake --build build/release -j $(JOBS)

# One line per build stage (the full log in build/make-run.log), then the
# results on examples/statement.afb, each under a heading.
run:
	@scripts/make-run $(JOBS)

# One line per build stage (the full log in build/make-test.log), one line
# per failed or skipped test, where CTest's whole output went, a summary, and
# the verdict last.
test:
	@scripts/make-test $(JOBS)

install: release
	cmake --install build/release --prefix $(PREFIX)

# The Debian package of the release build: both programs, their manual pages,
# afb120's bash completion, the copyright and the changelog. Set MAINTAINER
# (above) before publishing it.
package: release
	cd build/release && cpack -G DEB
	@deb=$$(ls build/release/relvex_*.deb) && \
	  echo "package: $$deb (Maintainer: $$(dpkg-deb -f $$deb Maintainer))"

clean:
	rm -rf build

# Benchmarks against cat (figures, not tests): needs hyperfine, GNU time and
# valgrind. BENCH_RUNS timed runs a figure (7 take about 20 minutes).
BENCH_RUNS ?= 7
bench:
	cmake --preset bench
	cmake --build build/bench -j $(JOBS)
	bench/run.sh build/bench $(BENCH_RUNS)

# A bounded fuzzing run over the project's own seeds, on inputs up to 128 KiB
# (past the writers' 64 KiB buffer): relvex's target for half of
# FUZZ_SECONDS, then afb120's once per output format (the formats it lists,
# held to afb120's table by a test), the other half shared between them.
# Findings land in build/fuzz/artifacts/.
FUZZ_SECONDS ?= 60
FUZZ_BIN := build/fuzz/fuzz
FUZZ_FLAGS = -max_len=131072 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
fuzz:
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS)
	mkdir -p build/fuzz/corpus build/fuzz/corpus-afb120 build/fuzz/artifacts
	$(FUZZ_BIN)/relvex_fuzz_seeds build/fuzz/corpus build/fuzz/corpus-afb120
	$(FUZZ_BIN)/relvex_fuzz -max_total_time=$$(( $(FUZZ_SECONDS) / 2 )) \
	  $(FUZZ_FLAGS) -dict=fuzz/relvex.dict \
	  -artifact_prefix=build/fuzz/artifacts/relvex- build/fuzz/corpus
	formats=$$(AFB120_FUZZ_FORMAT=list $(FUZZ_BIN)/afb120_fuzz) && \
	seconds=$$(( $(FUZZ_SECONDS) / 2 / $$(echo $$formats | wc -w) )) && \
	for format in $$formats; do \
	  AFB120_FUZZ_FORMAT=$$format $(FUZZ_BIN)/afb120_fuzz \
	    -max_total_time=$$(( seconds > 0 ? seconds : 1 )) $(FUZZ_FLAGS) \
	    -dict=fuzz/afb120.dict \
	    -artifact_prefix=build/fuzz/artifacts/afb120-$$format- \
	    build/fuzz/corpus-afb120 || exit 1; \
	done
