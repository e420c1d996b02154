# Nimbel Zentrel: the two everyday commands are `make demo` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

DEBIAN_PACKAGES := build-essential cmake ninja-build pkg-config ccache git \
	juce-modules-source libgtest-dev libgmock-dev googletest libbenchmark-dev \
	libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev \
	libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
	libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev \
	libgl-dev libcurl4-openssl-dev lv2-dev libfftw3-dev \
	clang libclang-rt-14-dev valgrind xvfb xauth

ARTEFACTS := $(BUILD_DIR)/plugin/NimbelZentrel_artefacts/$(BUILD_TYPE)

.PHONY: deps configure build test demo install run clean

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

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@echo "VST3:       $(ARTEFACTS)/VST3/Nimbel Zentrel.vst3"
	@echo "LV2:        $(ARTEFACTS)/LV2/Nimbel Zentrel.lv2"
	@echo "Standalone: $(ARTEFACTS)/Standalone/Nimbel Zentrel"

install: build
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf "$(HOME)/.vst3/Nimbel Zentrel.vst3" "$(HOME)/.lv2/Nimbel Zentrel.lv2"
	cp -r "$(ARTEFACTS)/VST3/Nimbel Zentrel.vst3" $(HOME)/.vst3/
	cp -r "$(ARTEFACTS)/LV2/Nimbel Zentrel.lv2" $(HOME)/.lv2/
	@echo "Installed $(HOME)/.vst3/Nimbel Zentrel.vst3"
	@echo "Installed $(HOME)/.lv2/Nimbel Zentrel.lv2"

run: build
	"$(ARTEFACTS)/Standalone/Nimbel Zentrel"

clean:
	rm -rf $(BUILD_DIR)
