# The two commands of the README:
#   make run   set up, build and run the app (ondavi app) for the default edition, in a window
#              when a display exists, else headless with its summary; EDITION=NAME for another
#   make test  set up, build and run every test
PRESET ?= default
JOBS ?= $(shell nproc)
EDITION ?=

.PHONY: run test deps build bench asan tsan clean

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Without a display ondavi app plays its tour; the laser game's edition (VELLORA) shows the
# whole road of a new family, so that is the headless default here.
run: build
	@build/$(PRESET)/tools/ondavi app $(if $(EDITION),--edition $(EDITION),$(if $(DISPLAY)$(WAYLAND_DISPLAY),,--edition VELLORA))

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer: a finding (a leak
# included) fails the test it happens in.
asan:
	@$(MAKE) --no-print-directory build PRESET=asan
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --preset asan -j $(JOBS)

# The test programs that run threads, under ThreadSanitizer; the first report fails the test.
# (A long program runs as several shares, named PROGRAM_shardN.)
TSAN_TESTS := test_platform_tasks test_platform_engine test_platform_http test_platform_ble \
  test_device_core test_device_backend test_device_link test_device_protocol test_device_sensing \
  test_device_input test_device_firmware test_sim_brush test_sim_backend test_sim_world test_roads \
  test_app_account test_app_shell test_app_games test_app_screens
TSAN_SUPPRESSIONS := $(CURDIR)/tests/tsan.supp
TSAN_OPTIONS_CI := halt_on_error=1 second_deadlock_stack=1$(if $(wildcard $(TSAN_SUPPRESSIONS)), suppressions=$(TSAN_SUPPRESSIONS))
empty :=
space := $(empty) $(empty)

tsan:
	@$(MAKE) --no-print-directory build PRESET=tsan
	@TSAN_OPTIONS="$(TSAN_OPTIONS_CI)" ctest --preset tsan -j $(JOBS) -R '^($(subst $(space),|,$(strip $(TSAN_TESTS))))(_shard[0-9]+)?$$'

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@scripts/run-bench build/bench

clean:
	rm -rf build
