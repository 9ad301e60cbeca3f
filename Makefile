# The two commands of the README:
#   make run   set up, build and run the main program on its embedded default
#   make test  set up, build and run every test
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: run test deps build bench asan tsan clean

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@build/$(PRESET)/tools/ondavi run

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@scripts/run-bench build/bench

clean:
	rm -rf build
