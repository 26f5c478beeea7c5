# The superbuild: one CMake project that configures, builds, tests and installs the build trees of
# every toolchain, each an ExternalProject of this same source tree in <build>/<tree>:
#   tools  - the native checking tools, optimised (what the SDK installs);
#   native - the native module and tests, under AddressSanitizer and UndefinedBehaviorSanitizer;
#            its checker tests also run three of the msvc tree's test plug-ins, and the console
#            engine's tests the msvc tree's modules;
#   gnu    - the modules in the g++ C++ ABI and the host simulator (MinGW-w64);
#   msvc   - the modules in the MSVC C++ ABI, the Windows test hosts, test plug-ins and the Windows
#            tests, which test the gnu tree's modules and simulator and use the tools tree's
#            programs: it comes after both.
# `cmake --build` builds every tree, `cmake --install` installs the SDK from the tools, gnu and
# msvc trees, `cpack` (make package) makes a .deb and a .tar.gz of it, `ctest` tests the SDK as a plug-in
# author gets it (tests/sdk/).
include(ExternalProject)

set(toolchains ${PROJECT_SOURCE_DIR}/cmake/toolchains)
set(tree_arguments -DVARNEL_SUPERBUILD=OFF -DVARNEL_INSTALL_SDK=OFF)

function(varnel_add_tree name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARGUMENTS;DEPENDS")
    set(dir ${CMAKE_BINARY_DIR}/${name})
    ExternalProject_Add(varnel-${name}-tree
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${dir}
        PREFIX ${CMAKE_BINARY_DIR}/superbuild/${name}
        CMAKE_ARGS ${tree_arguments} ${arg_ARGUMENTS}
        # Each tree knows its own sources: it is built every time and decides itself what is new.
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        DEPENDS ${arg_DEPENDS})
    set(VARNEL_${name}_TREE ${dir} PARENT_SCOPE)
endfunction()

varnel_add_tree(tools ARGUMENTS
    -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_PLUGIN=OFF -DVARNEL_BUILD_PLUGIN_CHECK=ON)
varnel_add_tree(native ARGUMENTS
    -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON -DVARNEL_BUILD_NATIVE_TESTS=ON -DVARNEL_BUILD_PLUGIN_CHECK=ON
    -DVARNEL_TEST_PLUGINS_DIR=${CMAKE_BINARY_DIR}/msvc/tests/simulator/plugins
    -DVARNEL_MSVC_MODULES_DIR=${CMAKE_BINARY_DIR}/msvc/modules)
varnel_add_tree(gnu ARGUMENTS
    -DCMAKE_TOOLCHAIN_FILE=${toolchains}/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
    -DVARNEL_BUILD_WINDOWS_TOOLS=ON)
set(checking_tools ${VARNEL_tools_TREE}/tools/plugin-check)
varnel_add_tree(msvc
    ARGUMENTS
        -DCMAKE_TOOLCHAIN_FILE=${toolchains}/i686-pc-windows-msvc-clang.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
        -DVARNEL_BUILD_WINDOWS_HOSTS=ON
        -DVARNEL_GNU_MODULES_DIR=${VARNEL_gnu_TREE}/modules
        -DVARNEL_HOST_SIMULATOR_PROGRAM=${VARNEL_gnu_TREE}/tools/host-simulator/varnel-host.exe
        -DVARNEL_CPU_CHECK_PROGRAM=${checking_tools}/varnel-cpu-check
        -DVARNEL_PLUGIN_CHECK_PROGRAM=${checking_tools}/varnel-check
        -DVARNEL_CONSOLE_HOST_PROGRAM=${VARNEL_tools_TREE}/tools/console-host/varnel-console-host
        -DVARNEL_MODULE_PROGRAM=${checking_tools}/varnel-module
        -DVARNEL_DEPLOY_PROGRAM=${VARNEL_tools_TREE}/tools/deploy/varnel-deploy
        # The SDK's own files come with the msvc tree's part of the install.
        -DVARNEL_INSTALL_SDK=ON
    DEPENDS varnel-tools-tree varnel-gnu-tree)

# The trees whose install makes the SDK, in order.
set(sdk_trees ${VARNEL_tools_TREE} ${VARNEL_gnu_TREE} ${VARNEL_msvc_TREE})
foreach(dir IN LISTS sdk_trees)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${dir}\" --prefix \"\${CMAKE_INSTALL_PREFIX}\"
                                  COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

# The SDK as a Debian package and a tarball (make package puts them into dist/).
set(CPACK_PACKAGE_NAME varnel-sdk)
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Loader plug-ins for the Varnel host: SDK, host simulator and conformance check")
set(CPACK_PACKAGE_CONTACT "Varnel developers <dev@example.invalid>")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(dir IN LISTS sdk_trees)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${dir} VarnelLoaderPlugin ALL /)
endforeach()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The checking tools' own libraries (LLVM, Zydis) come from dpkg-shlibdeps. Wine's 32-bit part,
# which the simulator needs, is the package wine32:i386 on a 64-bit system: a dependency on a
# package of another architecture cannot be written, so the package suggests wine32 and
# varnel-host names the command that installs it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wine, clang, lld, llvm, cmake (>= 3.25), make | ninja-build")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "g++-mingw-w64-i686")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine32")
include(CPack)

enable_testing()
add_subdirectory(tests/sdk)
