# Builds loader-plug-in modules: one function for any plug-in and any of the SDK's toolchains. The
# same file serves this source tree, a project that adds it with add_subdirectory or FetchContent,
# and the installed package (find_package(Varnel)): every path is taken from where this file is.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/VarnelTargetDefaults.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VarnelImportLibrary.cmake)

# The C++ ABI of a module is the toolchain's, read from the compiler CMake found (not from the
# target system, since both Windows toolchains build for Windows):
#   msvc   - clang for i686-pc-windows-msvc with lld-link: MSVC-decorated names, what a console
#            host built with an MSVC-compatible compiler links to;
#   gnu    - MinGW-w64's g++: g++ names, for hosts built with MinGW-w64;
#   native - the build machine's compiler: an ELF shared library, for the native tests.
if(CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
    set(VARNEL_PLUGIN_ABI msvc)
elseif(CMAKE_CXX_PLATFORM_ID STREQUAL "MinGW")
    set(VARNEL_PLUGIN_ABI gnu)
else()
    set(VARNEL_PLUGIN_ABI native)
endif()

set(VARNEL_DLL_IMAGE_BASE 0x63C00000 CACHE STRING "Preferred base address of the Windows modules")

# The console's CPU, a Pentium III class processor: MMX and SSE, no SSE2. (-march implies -mtune
# for both compilers.) It comes after the flags of CMAKE_CXX_FLAGS, so that an -march of the
# user's is undone; a flag that adds an instruction set by name (-msse2, -mavx, -mpopcnt, ...)
# would survive it, and is refused when the module is configured.
set(VARNEL_CONSOLE_CPU_OPTIONS -march=pentium3)

# A module is a DLL for the console: the build needs one of the SDK's toolchains. Without one CMake
# takes the build machine's compiler, which makes a native library no console can load (this
# source tree's own native tests excepted, VARNEL_NATIVE_MODULES).
function(_varnel_require_console_toolchain caller)
    if(NOT VARNEL_PLUGIN_ABI STREQUAL "native" OR VARNEL_NATIVE_MODULES)
        return()
    endif()
    get_filename_component(toolchains ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/toolchains ABSOLUTE)
    message(FATAL_ERROR "${caller}: this build has no toolchain of the Varnel SDK, so CMake chose "
        "${CMAKE_CXX_COMPILER_ID} for ${CMAKE_SYSTEM_NAME}, which builds no module a console loads. Configure a new "
        "build folder with one of the SDK's toolchain files, ${toolchains}/"
        "i686-pc-windows-msvc-clang.cmake (the console's MSVC C++ ABI) or ${toolchains}/"
        "i686-w64-mingw32.cmake (the g++ ABI): cmake -S ${CMAKE_SOURCE_DIR} -B <new build folder> --toolchain "
        "${toolchains}/i686-pc-windows-msvc-clang.cmake")
endfunction()

# Stops the configure step at a flag that gives the module's code instructions the console's CPU
# lacks, in the global flags or in the module's own options (run when the directory is done, so
# that options added after varnel_add_plugin_module count too).
function(_varnel_refuse_cpu_flags target)
    set(refused "^-m(sse2|sse3|ssse3|sse4|sse4\\.1|sse4\\.2|sse4a|avx.*|fma|fma4|f16c|bmi|bmi2|popcnt|lzcnt|movbe|aes|pclmul|sha|xop|tbm|adx|rdrnd|rdseed|crc32|gfni|vaes|vpclmulqdq|3dnow|3dnowa|cx16|amx.*)$")
    set(places CMAKE_CXX_FLAGS CMAKE_C_FLAGS)
    if(CMAKE_BUILD_TYPE)
        string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
        list(APPEND places CMAKE_CXX_FLAGS_${type})
    endif()
    foreach(place IN LISTS places)
        separate_arguments(flags NATIVE_COMMAND "${${place}}")
        set(VARNEL_FLAGS_${place} ${flags})
    endforeach()
    get_target_property(own ${target} COMPILE_OPTIONS)
    get_target_property(objects ${target}Objects COMPILE_OPTIONS)
    set(VARNEL_FLAGS_${target} ${own} ${objects})
    list(APPEND places ${target})
    foreach(place IN LISTS places)
        foreach(flag IN LISTS VARNEL_FLAGS_${place})
            if(flag MATCHES "${refused}")
                if(place STREQUAL target)
                    set(where "the compile options of ${target}")
                else()
                    set(where "${place}")
                endif()
                message(FATAL_ERROR "varnel_add_plugin_module(${target}): the flag ${flag} (in ${where}) gives the "
                    "module instructions that the console's Pentium III lacks (SSE2 and later); remove it: modules "
                    "are compiled for the console's CPU, -march=pentium3 (MMX and SSE)")
            endif()
        endforeach()
    endforeach()
endfunction()

# varnel_add_plugin_runtime()
#
# Defines, once, the targets every module of this ABI links:
#   Varnel::PluginRuntime - a static library, so that a module takes only the pieces it calls:
#       the interface's out-of-line members (PluginModule/IVarnelLoaderPlugin.cpp), the module's
#       memory (ModuleMemory.h, used by VarnelPluginFactory.h) and, for Windows, what a C runtime
#       would bring: _purecall (__cxa_pure_virtual for g++), memset and memcpy, the 64-bit
#       division helpers and, in the MSVC ABI, _fltused. No C library: no printf, no static
#       constructors run. Its headers (VarnelPluginFactory.h) come with it.
#   Varnel::ConsoleCpu - the console's CPU as compile options of the targets that link it, after
#       any CMAKE_CXX_FLAGS, so that no global flag can drop it.
#   VarnelPluginKernel32 - (MSVC ABI) the import library of the kernel32 functions a module may use.
function(varnel_add_plugin_runtime)
    if(TARGET VarnelPluginRuntime)
        return()
    endif()
    _varnel_require_console_toolchain(varnel_add_plugin_runtime)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../PluginModule)

    add_library(VarnelConsoleCpu INTERFACE)
    add_library(Varnel::ConsoleCpu ALIAS VarnelConsoleCpu)
    if(NOT VARNEL_PLUGIN_ABI STREQUAL "native")
        target_compile_options(VarnelConsoleCpu INTERFACE ${VARNEL_CONSOLE_CPU_OPTIONS})
    endif()

    if(VARNEL_PLUGIN_ABI STREQUAL "native")
        add_library(VarnelPluginRuntime STATIC ${dir}/IVarnelLoaderPlugin.cpp ${dir}/ModuleMemoryNative.cpp)
        set_target_properties(VarnelPluginRuntime PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        add_library(VarnelPluginRuntime STATIC
            ${dir}/PureCall.cpp ${dir}/MemoryRoutines.cpp ${dir}/CompilerHelpers.cpp ${dir}/LongDivision.cpp
            ${dir}/IVarnelLoaderPlugin.cpp ${dir}/ModuleMemoryWindows.cpp ${dir}/ModuleMemoryRelease.cpp
            ${dir}/NewDelete.cpp ${dir}/StaticInitialisers.cpp ${dir}/ExitFunctions.cpp ${dir}/StackProbe.cpp ${dir}/MemoryMove.cpp
            ${dir}/StringRoutines.cpp)
        target_compile_options(VarnelPluginRuntime PRIVATE -ffreestanding -fno-exceptions -fno-rtti
            -fno-asynchronous-unwind-tables)
        # The C and C++ headers as a module has them: <string.h> and <new> from the runtime, and a
        # sentence from the compiler for those of a library that a console does not have.
        target_include_directories(VarnelPluginRuntime PUBLIC ${dir}/StandardHeaders)
        if(VARNEL_PLUGIN_ABI STREQUAL "msvc")
            target_sources(VarnelPluginRuntime PRIVATE ${dir}/FloatingPointMarker.cpp)
            varnel_add_import_library(VarnelPluginKernel32 ${dir}/kernel32.def)
            target_link_libraries(VarnelPluginRuntime INTERFACE VarnelPluginKernel32)
        else()
            target_link_libraries(VarnelPluginRuntime INTERFACE kernel32)
        endif()
    endif()
    add_library(Varnel::PluginRuntime ALIAS VarnelPluginRuntime)
    target_include_directories(VarnelPluginRuntime PUBLIC ${dir})
    target_link_libraries(VarnelPluginRuntime PUBLIC Varnel::Interface PRIVATE VarnelConsoleCpu)
    varnel_target_defaults(VarnelPluginRuntime)
endfunction()

# varnel_add_plugin_module(<target>
#     SOURCES <file>...              the plug-in's sources, including its factory
#                                    (VARNEL_DEFINE_PLUGIN_FACTORY of VarnelPluginFactory.h)
#     [EXPORTS <file>]               export list: a .def for the Windows ABIs, a version script
#                                    (.map) for native; the caller picks it by VARNEL_PLUGIN_ABI.
#                                    Default: LoaderPluginFactory alone, as ordinal 1
#     [ENTRY <symbol> | NO_ENTRY]    the entry function the sources define, or none at all;
#                                    default: the runtime's, which answers success (ModuleEntry.cpp)
#     [OUTPUT_NAME <name>]           file name without .dll/.so; default: <target>
#     [OUTPUT_DIRECTORY <dir>])      default: the current binary directory
#
# Makes <target> (the module, for the console's CPU in the toolchain's ABI) and <target>Objects
# (its compiled sources, for tests that read the objects' symbols). A Windows module links no C or
# C++ runtime: what the compiler needs comes from Varnel::PluginRuntime, and it imports only what
# PluginModule/kernel32.def lists.
function(varnel_add_plugin_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_ENTRY" "EXPORTS;ENTRY;OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES")
    _varnel_require_console_toolchain("varnel_add_plugin_module(${target})")
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "varnel_add_plugin_module(${target}): SOURCES is required")
    endif()
    set(runtime ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../PluginModule)
    if(NOT arg_EXPORTS)
        if(VARNEL_PLUGIN_ABI STREQUAL "native")
            set(arg_EXPORTS ${runtime}/DefaultExports-native.map)
        else()
            set(arg_EXPORTS ${runtime}/DefaultExports-${VARNEL_PLUGIN_ABI}.def)
        endif()
    endif()
    if(NOT arg_OUTPUT_NAME)
        set(arg_OUTPUT_NAME ${target})
    endif()
    if(NOT arg_OUTPUT_DIRECTORY)
        set(arg_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    varnel_add_plugin_runtime()

    # The sources are compiled in <target>Objects, which takes what the module target is given:
    # target_compile_options, _definitions, _include_directories and the usage requirements of
    # what target_link_libraries links to it reach the sources (the console's CPU comes last).
    add_library(${target}Objects OBJECT ${arg_SOURCES})
    target_link_libraries(${target}Objects PUBLIC Varnel::Interface Varnel::PluginRuntime)
    target_compile_options(${target}Objects PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    target_compile_definitions(${target}Objects PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target}Objects PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_link_libraries(${target}Objects PRIVATE Varnel::ConsoleCpu)
    set_target_properties(${target}Objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_features(${target}Objects PRIVATE cxx_std_17)
    set_target_properties(${target}Objects PROPERTIES CXX_EXTENSIONS OFF)
    # Warnings: the author's choice, the module's property VARNEL_WARNINGS_AS_ERRORS.
    target_compile_options(${target}Objects PRIVATE -Wall -Wextra
        $<$<BOOL:$<TARGET_PROPERTY:${target},VARNEL_WARNINGS_AS_ERRORS>>:-Werror>)

    add_library(${target} SHARED)
    target_link_libraries(${target} PRIVATE ${target}Objects)
    set_target_properties(${target} PROPERTIES VARNEL_WARNINGS_AS_ERRORS ${VARNEL_WARNINGS_AS_ERRORS})
    if(VARNEL_SANITIZE)
        varnel_target_defaults(${target}Objects)
        varnel_target_defaults(${target})
    endif()
    if(NOT VARNEL_PLUGIN_ABI STREQUAL "native")
        # A deferred call reads its arguments when it runs: the target's name is written into it now.
        cmake_language(EVAL CODE "cmake_language(DEFER CALL _varnel_refuse_cpu_flags [[${target}]])")
    endif()
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${arg_OUTPUT_NAME}
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
        RUNTIME_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
        # The import library is of no use to hosts, which bind the factory at run time.
        ARCHIVE_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}/lib)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORTS})

    if(VARNEL_PLUGIN_ABI STREQUAL "native")
        # The export list names what leaves the module; everything else stays inside.
        target_compile_options(${target}Objects PRIVATE -fno-exceptions)
        target_link_options(${target} PRIVATE
            LINKER:--version-script=${arg_EXPORTS} LINKER:-Bsymbolic LINKER:--no-undefined)
        return()
    endif()

    # A console host has no C or C++ runtime DLLs. No exceptions, no type information and no
    # unwind tables: nothing of the kind may enter the module, and no exception ever leaves it.
    target_compile_options(${target}Objects PRIVATE
        -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics)
    if(VARNEL_PLUGIN_ABI STREQUAL "gnu")
        # `new` gives null when the heap is exhausted (no exceptions): g++ checks for it then.
        target_compile_options(${target}Objects PRIVATE -fcheck-new)
    endif()
    target_sources(${target} PRIVATE ${arg_EXPORTS})
    if(NOT arg_NO_ENTRY AND NOT arg_ENTRY)
        target_sources(${target}Objects PRIVATE ${runtime}/ModuleEntry.cpp)
        set(arg_ENTRY DllMain)
    endif()

    # Debug information in the Debug and RelWithDebInfo builds, by which the simulator and the
    # check name the function, file and line of a code address: a PDB beside the module in the
    # MSVC ABI (its name alone in the module, so the module names no folder of the build
    # machine), DWARF in the module in the g++ ABI (not stripped). Release and MinSizeRel builds
    # keep every byte they had.
    set(debug_build $<CONFIG:Debug,RelWithDebInfo>)
    if(VARNEL_PLUGIN_ABI STREQUAL "msvc")
        target_compile_options(${target}Objects PRIVATE $<${debug_build}:-g$<SEMICOLON>-gcodeview>)
        target_link_options(${target} PRIVATE $<${debug_build}:LINKER:/debug
            LINKER:/pdb:$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb LINKER:/pdbaltpath:%_PDB%>)
    else()
        target_compile_options(${target}Objects PRIVATE $<${debug_build}:-g>)
        target_link_options(${target} PRIVATE $<$<NOT:${debug_build}>:-s>)
    endif()

    if(VARNEL_PLUGIN_ABI STREQUAL "msvc")
        if(arg_NO_ENTRY)
            set(entry LINKER:/noentry)
        else()
            set(entry LINKER:/entry:${arg_ENTRY})
        endif()
        target_link_options(${target} PRIVATE
            LINKER:/nodefaultlib ${entry} LINKER:/subsystem:windows
            # Same bytes from the same source wherever it is built: no time stamp, a fixed base.
            LINKER:/Brepro LINKER:/base:${VARNEL_DLL_IMAGE_BASE}
            # Relocatable, so a host may load it anywhere, and never run from data pages.
            LINKER:/dynamicbase LINKER:/nxcompat)
        # No manifest resource: a plug-in module has no side-by-side dependencies. CMake's link
        # rule asks for an embedded one, and only a flag after it, among the libraries, undoes it.
        target_link_libraries(${target} PRIVATE -Wl,/manifest:no)
    else()
        if(arg_NO_ENTRY)
            # GNU ld has no switch for "no entry": an entry at address 0 leaves the field empty.
            set(entry LINKER:--entry,0)
        else()
            # The entry function is __stdcall with 12 bytes of arguments: its symbol is decorated.
            set(entry LINKER:--entry,_${arg_ENTRY}@12)
        endif()
        target_link_options(${target} PRIVATE
            -nostdlib ${entry} LINKER:--subsystem,windows
            LINKER:--no-insert-timestamp LINKER:--image-base,${VARNEL_DLL_IMAGE_BASE}
            LINKER:--dynamicbase LINKER:--nxcompat)
    endif()
endfunction()
