# What a person types: make run, make test, make build, make install, make package, make bench, make fuzz,
# make clean.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
# make install: below PREFIX, staged under DESTDIR when given (DESTDIR=/tmp/stage make install).
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: run test build build-sanitize build-bench build-fuzz install package bench fuzz clean
.PHONY: deps deps-test deps-package deps-bench deps-fuzz

# What each purpose needs: running never installs the test readers, nor the benchmark or fuzzing tools.
deps:
	@scripts/install-deps run
deps-test:
	@scripts/install-deps test
deps-package:
	@scripts/install-deps package
deps-bench:
	@scripts/install-deps bench
deps-fuzz:
	@scripts/install-deps fuzz

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(if $(CI),-DTESSOVAL_WERROR=ON) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer: any report fails.
build-sanitize: deps-test
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOVAL_SANITIZE=ON \
	  $(if $(CI),-DTESSOVAL_WERROR=ON) $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)

run: build
	$(BUILD)/bin/tessoval

# A build that found no tests fails here rather than passing with none run. Under CI the benchmarks and the fuzz
# targets are built too, and each fuzz target runs for CI_FUZZ_SECONDS: built and started, not measured.
CI_FUZZ_SECONDS ?= 2
test: deps-test
	$(MAKE) build build-sanitize $(if $(CI),build-bench build-fuzz)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure --no-tests=error -j $(JOBS)
	$(if $(CI),tests/fuzz/run $(BUILD)-fuzz $(CI_FUZZ_SECONDS) 1)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A .deb of what make install puts below /usr, its dependencies found by dpkg-shlibdeps; lintian must find no error.
package: deps-package build
	rm -f $(BUILD)/tessoval_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error --info $(BUILD)/tessoval_*.deb

build-bench: deps-bench
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSOVAL_BENCH=ON -DBUILD_TESTING=OFF \
	  $(if $(CI),-DTESSOVAL_WERROR=ON)
	cmake --build $(BUILD)-bench -j $(JOBS)

bench: build-bench
	bench/run $(BUILD)-bench

# Each fuzz target for FUZZ_SECONDS on FUZZ_JOBS cores; what it finds lands in tests/fuzz/regressions/.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
build-fuzz: deps-fuzz
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTESSOVAL_FUZZ=ON -DBUILD_TESTING=OFF $(if $(CI),-DTESSOVAL_WERROR=ON)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_settings fuzz_picture fuzz_outlines

fuzz: build-fuzz
	tests/fuzz/run $(BUILD)-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize $(BUILD)-fuzz
