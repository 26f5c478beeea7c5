# Quick start:  make        builds the green and the red module into dist/ and shows each in the
#                           host simulator
#               make test   builds everything and runs every test
# Either installs the Debian packages it needs when run as root, or names the command that does.
#
# Other targets: make LED=orange (one colour only, into dist/orange/), make report (size, sections,
# exports and imports of the modules), make tools (the native plug-in checking tools into
# build/tools/), make clean.

SHELL := /bin/bash
CMAKE ?= cmake
CTEST ?= ctest
JOBS ?= $(shell nproc)

LED_COLOURS := green red orange
ifeq ($(LED),)
COLOURS := green red
else ifneq ($(filter-out $(LED_COLOURS),$(LED))$(words $(LED)),1)
$(error LED must be one of: $(LED_COLOURS))
else
COLOURS := $(LED)
endif

BUILD_PACKAGES := cmake make g++ g++-mingw-w64-i686 clang lld llvm wine wine32:i386
TOOLS_PACKAGES := cmake make g++ clang lld llvm llvm-14-dev libzydis-dev
TEST_PACKAGES := $(BUILD_PACKAGES) $(TOOLS_PACKAGES) libgtest-dev libgmock-dev python3

.PHONY: all test modules hosts native tools report clean build-packages test-packages tools-packages

all: build-packages modules hosts
	@for colour in $(COLOURS); do \
	    echo; echo "== ./varnel-host dist/$$colour/VarnelLoaderPlugin.dll"; \
	    ./varnel-host dist/$$colour/VarnelLoaderPlugin.dll || exit $$?; \
	done

test: test-packages native
	@$(MAKE) --no-print-directory modules LED=
	@$(MAKE) --no-print-directory hosts
	$(CTEST) --preset native
	$(CTEST) --preset windows
	@tools/wine-run.sh --stop

build-packages:
	@tools/ensure-packages.sh $(BUILD_PACKAGES)

test-packages:
	@tools/ensure-packages.sh $(TEST_PACKAGES)

tools-packages:
	@tools/ensure-packages.sh $(TOOLS_PACKAGES)

# The Windows module in each colour, copied to dist/<colour>/VarnelLoaderPlugin.dll.
modules:
	@set -e; for colour in $(COLOURS); do \
	    $(CMAKE) --preset mingw-$$colour >/dev/null; \
	    $(CMAKE) --build --preset mingw-$$colour -j $(JOBS) >/dev/null; \
	    mkdir -p dist/$$colour; \
	    cp build/mingw-$$colour/module/VarnelLoaderPlugin.dll dist/$$colour/VarnelLoaderPlugin.dll; \
	    echo "dist/$$colour/VarnelLoaderPlugin.dll"; \
	done

# The Windows programs built in the MSVC C++ ABI.
hosts:
	@$(CMAKE) --preset msvc-hosts >/dev/null
	@$(CMAKE) --build --preset msvc-hosts -j $(JOBS) >/dev/null

native:
	$(CMAKE) --preset native >/dev/null
	$(CMAKE) --build --preset native -j $(JOBS)

# The native plug-in checking tools, optimised: build/tools/tools/plugin-check/varnel-check and
# varnel-cpu-check.
tools: tools-packages
	$(CMAKE) --preset tools >/dev/null
	$(CMAKE) --build --preset tools -j $(JOBS)

report: modules
	@tools/module-report.sh $(foreach c,$(COLOURS),dist/$(c)/VarnelLoaderPlugin.dll)

clean:
	rm -rf build dist
