# The superbuild: one CMake project that configures, builds, tests and installs the build trees of
# every toolchain, each an ExternalProject of this same source tree in <build>/<tree>. The trees
# are stated once, as the configure presets that inherit "tree" in CMakePresets.json, which this
# file reads: each preset's options (cacheVariables, toolchainFile) are the tree's, and its
# vendor field "varnel.tree" names the trees it needs, which are built before it:
#   tools  - the native checking tools and the console engine, optimised (what the SDK installs);
#   gnu    - the modules in the g++ C++ ABI and the host simulator (MinGW-w64);
#   msvc   - the modules in the MSVC C++ ABI, the Windows test hosts, test plug-ins and the Windows
#            tests, which test the gnu tree's modules and simulator and use the tools tree's
#            programs: it needs both;
#   native - the native module and tests, under AddressSanitizer and UndefinedBehaviorSanitizer;
#            its checker tests also run three of the msvc tree's test plug-ins, and the console
#            engine's tests the msvc tree's modules: it needs the msvc tree.
# A preset writes a path under the preset "all"'s folder (${sourceDir}/build): here it is this
# superbuild's folder, wherever that is, so `cmake --preset <tree>` and the superbuild make the
# same trees with the same options.
# `cmake --build` builds every tree, `cmake --install` installs the SDK from the tools, gnu and
# msvc trees, `cpack` (make package) makes a .deb and a .tar.gz of it, `ctest` tests the SDK as a plug-in
# author gets it (tests/sdk/).
include(ExternalProject)

file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json presets)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CMakePresets.json)

# The value of a preset's string with its macros expanded for this superbuild: the preset all's
# folder is this one, ${sourceDir} this source tree. Presets of trees use no other macro.
function(varnel_expand_preset_text out text)
    string(REPLACE "${superbuild_folder}" "${CMAKE_BINARY_DIR}" text "${text}")
    string(REPLACE "\${sourceDir}" "${PROJECT_SOURCE_DIR}" text "${text}")
    if(text MATCHES "\\$[a-z]*{")
        message(FATAL_ERROR "CMakePresets.json: a tree preset uses a macro the superbuild does not expand: ${text}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The indices of a JSON array or object's members, none for an empty one.
function(varnel_json_indices out json)
    string(JSON count LENGTH "${json}" ${ARGN})
    set(indices)
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
            list(APPEND indices ${index})
        endforeach()
    endif()
    set(${out} ${indices} PARENT_SCOPE)
endfunction()

# The configure preset named, as JSON (empty when there is none).
function(varnel_find_preset out name)
    varnel_json_indices(indices "${presets}" configurePresets)
    foreach(index IN LISTS indices)
        string(JSON preset GET "${presets}" configurePresets ${index})
        string(JSON preset_name GET "${preset}" name)
        if(preset_name STREQUAL name)
            set(${out} "${preset}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# A member of a preset as text, or empty when the preset has none.
function(varnel_preset_member out preset)
    string(JSON value ERROR_VARIABLE missing GET "${preset}" ${ARGN})
    if(missing)
        set(value "")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The -D arguments of a preset's cacheVariables and toolchainFile, those of the presets it inherits
# first (a preset's own value comes later, so it wins).
function(varnel_preset_arguments out preset)
    set(arguments)
    varnel_preset_member(inherits "${preset}" inherits)
    if(inherits)
        varnel_find_preset(parent "${inherits}")
        varnel_preset_arguments(arguments "${parent}")
    endif()
    varnel_preset_member(toolchain "${preset}" toolchainFile)
    if(toolchain)
        varnel_expand_preset_text(toolchain "${toolchain}")
        list(APPEND arguments "-DCMAKE_TOOLCHAIN_FILE=${toolchain}")
    endif()
    varnel_preset_member(variables "${preset}" cacheVariables)
    if(variables)
        varnel_json_indices(indices "${variables}")
        foreach(index IN LISTS indices)
            string(JSON variable MEMBER "${variables}" ${index})
            string(JSON type TYPE "${variables}" ${variable})
            if(NOT type STREQUAL "STRING")
                message(FATAL_ERROR "CMakePresets.json: ${variable} of a tree preset is no string")
            endif()
            string(JSON value GET "${variables}" ${variable})
            varnel_expand_preset_text(value "${value}")
            list(APPEND arguments "-D${variable}=${value}")
        endforeach()
    endif()
    set(${out} ${arguments} PARENT_SCOPE)
endfunction()

varnel_find_preset(all_preset all)
string(JSON superbuild_folder GET "${all_preset}" binaryDir)

# Every preset that inherits "tree" is a build tree, in the order of the file; a tree it needs
# comes before it.
set(trees)
varnel_json_indices(preset_indices "${presets}" configurePresets)
foreach(index IN LISTS preset_indices)
    string(JSON preset GET "${presets}" configurePresets ${index})
    varnel_preset_member(inherits "${preset}" inherits)
    if(NOT inherits STREQUAL "tree")
        continue()
    endif()
    string(JSON name GET "${preset}" name)
    varnel_preset_member(binary_dir "${preset}" binaryDir)
    string(FIND "${binary_dir}" "${superbuild_folder}/" position)
    if(NOT position EQUAL 0)
        message(FATAL_ERROR "CMakePresets.json: the tree ${name}'s folder is not under the preset all's")
    endif()
    varnel_expand_preset_text(dir "${binary_dir}")
    varnel_preset_arguments(arguments "${preset}")
    set(depends)
    varnel_preset_member(needs "${preset}" vendor varnel.tree needs)
    if(needs)
        varnel_json_indices(need_indices "${needs}")
        foreach(need_index IN LISTS need_indices)
            string(JSON need GET "${needs}" ${need_index})
            if(NOT need IN_LIST trees)
                message(FATAL_ERROR "CMakePresets.json: the tree ${name} needs ${need}, which is no tree before it")
            endif()
            list(APPEND depends varnel-${need}-tree)
        endforeach()
    endif()
    ExternalProject_Add(varnel-${name}-tree
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${dir}
        PREFIX ${CMAKE_BINARY_DIR}/superbuild/${name}
        CMAKE_ARGS ${arguments}
        # Each tree knows its own sources: it is built every time and decides itself what is new.
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        DEPENDS ${depends})
    set(VARNEL_${name}_TREE ${dir})
    list(APPEND trees ${name})
endforeach()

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
set(CPACK_PACKAGE_DESCRIPTION "Everything a loader plug-in's author needs besides a compiler: the headers a
host and every plug-in share, a CMake package with toolchain files for clang
(the console's MSVC C++ ABI) and MinGW-w64, the plug-in runtime, and a
template project (varnel-host --new-plugin).

varnel-host runs a plug-in in a host simulator, under Wine or on an emulated
console's Pentium III, and varnel-host --check runs the conformance check,
with JSON, JUnit and JSON Schema documents for CI systems.")
set(CPACK_PACKAGE_CONTACT "Varnel developers <dev@example.invalid>")
# The .deb, and the tarball from its staged install (VarnelTarball.cmake): the trees' install walked
# once for both.
set(CPACK_GENERATOR DEB)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/VarnelTarball.cmake)
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(dir IN LISTS sdk_trees)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${dir} VarnelLoaderPlugin ALL /)
endforeach()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The programs stripped, as Debian's policy asks of a package's binaries.
set(CPACK_STRIP_FILES ON)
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
