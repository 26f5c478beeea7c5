# Quick start:  make        builds the green and the red module in the MSVC C++ ABI into dist/ and
#                           shows each in the host simulator
#               make test   builds everything, both C++ ABIs, and runs every test
# Either installs the Debian packages it needs when run as root, or names the command that does.
#
# Choices:  ABI=msvc (default: the console's MSVC C++ ABI, into dist/<colour>/) or ABI=gnu (g++'s,
#           for hosts built with MinGW-w64, into dist/gnu/<colour>/); LED=<colour> builds one
#           colour of LoaderPlugin/LedColours.txt only (default: the delivered ones).
# Other targets: make report (size, image size, sections, exports and imports of the modules of
# both ABIs against the goals), make tools (the native plug-in checking tools, build/tools/), make
# clean. A -j given to make is passed on to the builds. ./varnel-host runs the simulator of the gnu
# tree (build/gnu/tools/host-simulator/varnel-host.exe) and, for --check, the tools tree's checker.

SHELL := /bin/bash
CMAKE ?= cmake
CTEST ?= ctest

ABIS := msvc gnu
ABI ?= msvc
ifneq ($(filter-out $(ABIS),$(ABI))$(words $(ABI)),1)
$(error ABI=$(ABI) is not a C++ ABI of the modules: use one of $(ABIS))
endif

# The colours, from the one colour table.
LED_TABLE := LoaderPlugin/LedColours.txt
LED_COLOURS := $(shell awk '!/^\#/ && NF {print $$1}' $(LED_TABLE))
LED_DELIVERED := $(shell awk '!/^\#/ && NF && $$3 == "yes" {print $$1}' $(LED_TABLE))
ifeq ($(LED),)
COLOURS := $(LED_DELIVERED)
else ifneq ($(filter-out $(LED_COLOURS),$(LED))$(words $(LED)),1)
$(error LED=$(LED) is not a colour of $(LED_TABLE): use one of $(LED_COLOURS))
else
COLOURS := $(LED)
endif

# Where each ABI's modules go.
dist_msvc := dist
dist_gnu := dist/gnu

# The packages are installed before any cmake runs; one install serves every target of a run.
BUILD_PACKAGES := cmake make g++ g++-mingw-w64-i686 clang lld llvm llvm-14-dev libzydis-dev libunicorn-dev pkg-config wine wine32:i386
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev libgmock-dev python3 procps
PACKAGES := $(if $(filter test,$(MAKECMDGOALS)),$(TEST_PACKAGES),$(BUILD_PACKAGES))

# A -j given to make reaches the builds through make's job server (the '+' recipes); without one
# each build uses every core.
BUILD_JOBS = $(if $(filter -j%,$(MAKEFLAGS)),,-j $(shell nproc))

.PHONY: all test modules tools report clean packages native-tree tools-tree gnu-tree msvc-tree

all: modules gnu-tree tools-tree
	@for colour in $(COLOURS); do \
	    echo; echo "== ./varnel-host $(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll"; \
	    ./varnel-host $(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll || exit $$?; \
	done

test: native-tree tools-tree gnu-tree msvc-tree
	$(CTEST) --preset native
	$(CTEST) --preset windows
	@tools/wine-run.sh --stop

packages:
	@tools/ensure-packages.sh $(PACKAGES)

# One build tree per compiler (CMakePresets.json); each builds the modules in every colour.
native-tree tools-tree gnu-tree msvc-tree: %-tree: packages
	@$(CMAKE) --preset $* >/dev/null
	+@$(CMAKE) --build --preset $* $(BUILD_JOBS) >/dev/null

# The chosen ABI's modules in the chosen colours, copied to dist/.
modules: $(ABI)-tree
	@set -e; for colour in $(COLOURS); do \
	    mkdir -p $(dist_$(ABI))/$$colour; \
	    cp build/$(ABI)/modules/$$colour/VarnelLoaderPlugin.dll $(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll; \
	    echo "$(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll"; \
	done

# The native plug-in checking tools: build/tools/tools/plugin-check/varnel-check and
# varnel-cpu-check.
tools: tools-tree

report: gnu-tree msvc-tree
	@set -e; for abi in $(ABIS); do for colour in $(COLOURS); do \
	    dir=$$([ $$abi = msvc ] && echo dist || echo dist/gnu)/$$colour; \
	    mkdir -p $$dir; cp build/$$abi/modules/$$colour/VarnelLoaderPlugin.dll $$dir/; \
	done; done
	@tools/module-report.sh $(foreach a,$(ABIS),$(foreach c,$(COLOURS),$(dist_$(a))/$(c)/VarnelLoaderPlugin.dll))

clean:
	rm -rf build dist
