# Quick start:  make        builds the green and the red module in the MSVC C++ ABI into dist/ and
#                           shows each in the host simulator
#               make test   builds everything, both C++ ABIs, and runs every test
# Either installs the Debian packages it needs when run as root, or names the command that does.
#
# Choices:  ABI=msvc (default: the console's MSVC C++ ABI, into dist/<colour>/) or ABI=gnu (g++'s,
#           for hosts built with MinGW-w64, into dist/gnu/<colour>/); LED=<colour> builds one
#           colour of LoaderPlugin/LedColours.txt only (default: the delivered ones).
# Other targets: `make help` lists them all.
#
# Every build goes through one superbuild (the preset "all": build/, cmake/VarnelSuperbuild.cmake),
# which knows the trees' order and folders; a goal builds the trees it needs in one run of it.
# ./varnel-host runs the simulator of the gnu tree and, for its file checks and --check, the
# checking tools of the tools tree.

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
BUILD_PACKAGES := cmake make g++ g++-mingw-w64-i686 clang lld llvm llvm-14-dev nlohmann-json3-dev libzydis-dev libunicorn-dev libcurl4-openssl-dev pkg-config wine wine32:i386 python3
TEST_PACKAGES := $(BUILD_PACKAGES) clang-format-14 libclang-rt-14-dev libgtest-dev libgmock-dev python3-junitparser python3-jsonschema libxml2-utils procps dpkg-dev lintian python3-pyftpdlib vsftpd chromium
PACKAGES := $(if $(filter test package fuzz,$(MAKECMDGOALS)),$(TEST_PACKAGES),$(BUILD_PACKAGES))

# A -j given to make reaches the builds through make's job server (the '+' recipes); without one
# each build uses every core.
BUILD_JOBS = $(if $(filter -j%,$(MAKEFLAGS)),,-j $(shell nproc))

.PHONY: all test fuzz modules tools report install package deploy help clean packages native-tree tools-tree gnu-tree msvc-tree

# Builds the trees named (tools native gnu msvc), or every tree when none is, in one superbuild run.
build_trees = $(CMAKE) --preset all >/dev/null && \
    $(CMAKE) --build --preset all $(BUILD_JOBS) $(foreach tree,$(1),--target varnel-$(tree)-tree) >/dev/null

# The chosen ABI's modules in the chosen colours, copied to dist/.
copy_modules = set -e; for colour in $(COLOURS); do \
    mkdir -p $(dist_$(ABI))/$$colour; \
    cp build/$(ABI)/modules/$$colour/VarnelLoaderPlugin.dll $(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll; \
    echo "$(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll"; \
done

all: packages
	+@$(call build_trees,$(sort $(ABI) msvc tools))
	@$(copy_modules)
	@for colour in $(COLOURS); do \
	    echo; echo "== ./varnel-host $(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll"; \
	    ./varnel-host $(dist_$(ABI))/$$colour/VarnelLoaderPlugin.dll || exit $$?; \
	done

# The tests run side by side, as many at once as the -j given to make says, or one per core. The
# Wine session starts before the Windows tests and outside ctest, so that no test waits for Wine's
# service processes to let go of its output; it is stopped after them, whatever they did.
TEST_JOBS = $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(shell nproc))

# The native tests, the Windows tests and the SDK's test (a Wine prefix of its own) run side by
# side; each suite's output is shown whole once all are done, native, Windows, SDK, in that order.
test: packages
	+@$(call build_trees)
	@tools/wine-run.sh --start
	@$(CTEST) --preset sdk -j $(TEST_JOBS) >build/sdk-tests.log 2>&1 & sdk=$$!; \
	    $(CTEST) --preset native -j $(TEST_JOBS) >build/native-tests.log 2>&1 & native=$$!; \
	    $(CTEST) --preset windows -j $(TEST_JOBS) >build/windows-tests.log 2>&1; status=$$?; tools/wine-run.sh --stop; \
	    wait $$native; native_status=$$?; wait $$sdk; sdk_status=$$?; \
	    cat build/native-tests.log build/windows-tests.log build/sdk-tests.log; \
	    for suite_status in $$native_status $$status $$sdk_status; do [ $$suite_status -eq 0 ] || exit $$suite_status; done

# The fuzz targets of the PE layer and of the console loader (tests/pe), each for FUZZ_SECONDS,
# from the kit's own modules; `make test` runs each for 20 s. Every input that crashes it is kept in tests/pe/regressions/.
FUZZ_SECONDS ?= 600
fuzz: packages
	+@$(call build_trees,native msvc)
	@set -e; for target in pe-fuzz console-loader-fuzz; do \
	    VARNEL_FUZZ_SYSTEM_DLLS=build/native/tests/checker/fixtures/system32 \
	    tests/pe/fuzz-run.sh build/native/tests/pe/$$target $(FUZZ_SECONDS) build/native/tests/pe/long-$$target \
	        tests/pe/regressions build/msvc/modules build/native/tests/checker/fixtures \
	        build/native/tests/console-engine/fixtures; \
	done

packages:
	@tools/ensure-packages.sh $(PACKAGES)

# One tree of the superbuild (the trees of CMakePresets.json: native, tools, gnu, msvc).
native-tree tools-tree gnu-tree msvc-tree: %-tree: packages
	+@$(call build_trees,$*)

modules: packages
	+@$(call build_trees,$(ABI))
	@$(copy_modules)

# The native plug-in checking tools: build/tools/tools/checker/varnel-check and
# varnel-cpu-check.
tools: tools-tree

# Every module built, of both ABIs (every colour, or LED=<colour>'s), against the goals; then what
# the delivered (MSVC-ABI) modules cost on each engine: instructions per operation, wall times.
report: packages
	+@$(call build_trees,tools gnu msvc)
	@tools/module-report.sh $(foreach a,$(ABIS),$(foreach c,$(if $(LED),$(LED),$(LED_COLOURS)),build/$(a)/modules/$(c)/VarnelLoaderPlugin.dll))
	@tools/engine-report.sh $(foreach c,$(if $(LED),$(LED),$(LED_COLOURS)),build/msvc/modules/$(c)/VarnelLoaderPlugin.dll)

# The SDK: headers, CMake package, plug-in runtime, template, simulator and checking tools.
PREFIX ?= /usr/local
install: packages
	+@$(call build_trees,tools msvc)
	$(CMAKE) --install build --prefix "$(PREFIX)"

# The SDK as dist/varnel-sdk_<version>_<arch>.deb and dist/varnel-sdk-<version>-Linux.tar.gz.
package: packages
	+@$(call build_trees,tools msvc)
	cpack --config build/CPackConfig.cmake -B build/packages
	@mkdir -p dist && cp build/packages/*.deb build/packages/*.tar.gz dist/ && ls dist/*.deb dist/*.tar.gz

# One module onto a console over FTP: the chosen ABI's module in the colour LED (default green),
# checked first (./varnel-host --deploy, which keeps the module there as .previous).
deploy: COLOURS = $(or $(LED),$(firstword $(LED_DELIVERED)))
deploy: packages
	@[ -n "$(CONSOLE)" ] || { echo "make deploy needs CONSOLE=ftp://HOST[:PORT]/PATH/, the console's plug-in folder" >&2; exit 2; }
	+@$(call build_trees,$(sort $(ABI) msvc tools))
	@$(copy_modules)
	./varnel-host --deploy $(CONSOLE) $(dist_$(ABI))/$(COLOURS)/VarnelLoaderPlugin.dll

help:
	@echo "make [all]        the delivered modules (ABI=msvc|gnu, LED=<colour>) into dist/, shown in the simulator"
	@echo "make test         every tree, both ABIs, every test (native, Windows, the installed SDK)"
	@echo "make modules      the modules into dist/ only"
	@echo "make tools        the native plug-in checking tools (build/tools/)"
	@echo "make report       every module's size, sections, exports and imports; its cost on each engine"
	@echo "make fuzz         the PE layer's and the console loader's fuzz targets, FUZZ_SECONDS each (default 600); crashes kept in tests/pe/regressions/"
	@echo "make install      the SDK into PREFIX (default /usr/local; PREFIX=DIR)"
	@echo "make package      the SDK as a .deb and a .tar.gz in dist/"
	@echo "make deploy       the checked module (LED=<colour>, default green; ABI=) onto a console: CONSOLE=ftp://HOST/PATH/"
	@echo "make <tree>-tree  one build tree: native-tree, tools-tree, gnu-tree, msvc-tree"
	@echo "make clean        remove build/ and dist/"
	@echo "make help         this list"

clean:
	rm -rf build dist
