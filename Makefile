# Nimbel Zentrel: the two everyday commands are `make demo` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

# fonts-dejavu-core: the typeface JUCE's default sans-serif resolves to here; the editor goldens use it.
DEBIAN_PACKAGES := build-essential cmake ninja-build pkg-config ccache git \
	juce-modules-source libgtest-dev libgmock-dev googletest libbenchmark-dev \
	libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev \
	libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
	libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev \
	libgl-dev libcurl4-openssl-dev lv2-dev libfftw3-dev \
	clang clang-format clang-tidy libclang-rt-14-dev lld valgrind xvfb xauth fonts-dejavu-core

ARTEFACTS := $(BUILD_DIR)/plugin/NimbelZentrel_artefacts/$(BUILD_TYPE)

.PHONY: deps configure build test demo install run clean test-asan test-tsan fuzz bench format format-check tidy \
	check-layers

# The LV2 manifest helper runs the plug-in during the build. Without a display JUCE falls back on :0,
# which on a shared machine may be some other program's X server that can vanish mid-build.
BUILD_CMD := env DISPLAY=:none cmake --build

# WERROR=ON builds our own sources with warnings as errors (CI does); JUCE's are never affected.
WERROR ?=

deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		SUDO=$$( [ "$$(id -u)" -eq 0 ] || echo sudo ); \
		$$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja
	$(if $(WERROR),cmake -S . -B $(BUILD_DIR) -DNZ_WERROR=$(WERROR) > /dev/null)

build: deps configure
	$(BUILD_CMD) $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Builds only what it runs: the command-line tool and the plug-ins, no test programs.
demo: deps configure
	$(BUILD_CMD) $(BUILD_DIR) -j $(JOBS) --target nimbel NimbelZentrel_VST3 NimbelZentrel_LV2 NimbelZentrel_Standalone
	@rm -rf out/demo
	@"$(BUILD_DIR)/nimbel" demo --out out/demo
	@echo "Plug-ins:"
	@echo "    VST3:       $(ARTEFACTS)/VST3/Nimbel Zentrel.vst3"
	@echo "    LV2:        $(ARTEFACTS)/LV2/Nimbel Zentrel.lv2"
	@echo "    Standalone: $(ARTEFACTS)/Standalone/Nimbel Zentrel"

install: build
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf "$(HOME)/.vst3/Nimbel Zentrel.vst3" "$(HOME)/.lv2/Nimbel Zentrel.lv2"
	cp -r "$(ARTEFACTS)/VST3/Nimbel Zentrel.vst3" $(HOME)/.vst3/
	cp -r "$(ARTEFACTS)/LV2/Nimbel Zentrel.lv2" $(HOME)/.lv2/
	@echo "Installed $(HOME)/.vst3/Nimbel Zentrel.vst3"
	@echo "Installed $(HOME)/.lv2/Nimbel Zentrel.lv2"

run: build
	"$(ARTEFACTS)/Standalone/Nimbel Zentrel"

# Benchmarks (never part of the tests). The host comparison plays other Debian instruments beside ours.
BENCH_PACKAGES := synthv1-lv2 padthv1-lv2 calf-plugins
bench: build
	@missing=$$(for p in $(BENCH_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		SUDO=$$( [ "$$(id -u)" -eq 0 ] || echo sudo ); \
		$$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
	$(BUILD_CMD) $(BUILD_DIR) -j $(JOBS) --target nimbel_hostbench
	"$(BUILD_DIR)/nimbel_bench"
	"$(BUILD_DIR)/nimbel_hostbench"

# Sanitizer runs of the test suite (CI runs them after `make test`).
SAN_TESTS := ctest --output-on-failure -j $(JOBS)
# Light optimisation and line tables only: sanitizer builds compile all of JUCE again.
SAN_FLAGS := -O1 -g1 -DNDEBUG
FUZZERS := state_fuzzer link_fuzzer audio_file_fuzzer

test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SAN_FLAGS)" \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SAN_FLAGS)" -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DNZ_SANITIZE=address -DNZ_FUZZ=ON -DNZ_HOST_TESTS=ON
	$(BUILD_CMD) build-asan -j $(JOBS) --target nimbel_tests nimbel_hosttest $(FUZZERS)
	cd build-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(SAN_TESTS)

test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SAN_FLAGS)" \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SAN_FLAGS)" -DNZ_SANITIZE=thread -DNZ_HOST_TESTS=OFF
	$(BUILD_CMD) build-tsan -j $(JOBS) --target nimbel_tests
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(SAN_TESTS)

# Bounded fuzzing of everything read from outside (session state, the shared link file, audio files),
# each from its seed corpus in fuzz/corpus; new finds go to build-asan/fuzz-corpus/. The audio fuzzer
# schedules quick inputs first: damaged MPEG streams take the decoder 10-100 ms each and would fill the run.
FUZZ_SECONDS ?= 60
READER_FUZZ_SECONDS ?= 30
fuzz: test-asan
	mkdir -p build-asan/fuzz-corpus/state build-asan/fuzz-corpus/link build-asan/fuzz-corpus/audio
	./build-asan/state_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 -artifact_prefix=build-asan/ \
		build-asan/fuzz-corpus/state fuzz/corpus/state
	./build-asan/link_fuzzer -max_total_time=$(READER_FUZZ_SECONDS) -max_len=8192 -timeout=10 \
		-artifact_prefix=build-asan/link- build-asan/fuzz-corpus/link fuzz/corpus/link
	./build-asan/audio_file_fuzzer -max_total_time=$(READER_FUZZ_SECONDS) -max_len=65536 -timeout=10 \
		-entropic_scale_per_exec_time=1 -artifact_prefix=build-asan/audio- build-asan/fuzz-corpus/audio \
		fuzz/corpus/audio

# The project's own sources (never JUCE's): formatting, and the checks in .clang-tidy.
OWN_SOURCES = $(shell find plugin tools tests fuzz -name '*.cpp' -o -name '*.h' | sort)
format:
	clang-format -i $(OWN_SOURCES)

format-check:
	clang-format --dry-run --Werror $(OWN_SOURCES)

# clang-tidy reads the compile commands of the build folder, so it runs after a build; files in parallel.
TIDY_FILES := '/(plugin|tools)/.*\.cpp$$'
tidy: configure
	run-clang-tidy -p $(BUILD_DIR) -j $(JOBS) -quiet $(TIDY_FILES) > $(BUILD_DIR)/tidy.log 2>&1 \
		|| { grep -E 'warning:|error:' $(BUILD_DIR)/tidy.log | sort -u; exit 1; }
	@echo "clang-tidy: clean"

# The engine layer stays free of the plug-in framework: no processor or GUI header in plugin/core.
check-layers:
	@! grep -rnE '#include *[<"](juce_audio_processors|juce_gui_basics|juce_gui_extra|juce_audio_utils|juce_audio_plugin_client|PluginProcessor|PluginEditor)' plugin/core \
		|| { echo "plugin/core must not include processor or GUI headers"; exit 1; }

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan
