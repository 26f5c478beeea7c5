# Builds loader-plug-in modules: one function for any plug-in and any of the project's toolchains.
#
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

# varnel_add_plugin_module(<target>
#     SOURCES <file>...              the plug-in's sources, including its factory
#     EXPORTS <file>                 export list: a .def for the Windows ABIs, a version script
#                                    (.map) for native; the caller picks it by VARNEL_PLUGIN_ABI
#     [ENTRY <symbol> | NO_ENTRY]    the entry function the sources define, or none at all;
#                                    default: the shared one that answers success (ModuleEntry.cpp)
#     [OUTPUT_NAME <name>]           file name without .dll/.so; default: <target>
#     [OUTPUT_DIRECTORY <dir>])      default: the current binary directory
#
# Makes <target> (the module) and <target>Objects (its compiled sources, for tests that read the
# objects' symbols). A Windows module links no C or C++ runtime: the runtime pieces the compiler
# needs come from VarnelPluginRuntime and it imports only what PluginModule/kernel32.def lists.
function(varnel_add_plugin_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_ENTRY" "EXPORTS;ENTRY;OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES")
    if(NOT arg_SOURCES OR NOT arg_EXPORTS)
        message(FATAL_ERROR "varnel_add_plugin_module(${target}): SOURCES and EXPORTS are required")
    endif()
    if(NOT arg_OUTPUT_NAME)
        set(arg_OUTPUT_NAME ${target})
    endif()
    if(NOT arg_OUTPUT_DIRECTORY)
        set(arg_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set(runtime ${PROJECT_SOURCE_DIR}/PluginModule)

    add_library(${target}Objects OBJECT ${arg_SOURCES})
    target_link_libraries(${target}Objects PUBLIC Varnel::Interface)
    set_target_properties(${target}Objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
    varnel_target_defaults(${target}Objects)

    add_library(${target} SHARED)
    target_link_libraries(${target} PRIVATE ${target}Objects)
    varnel_target_defaults(${target})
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
    target_sources(${target} PRIVATE ${arg_EXPORTS})
    if(NOT arg_NO_ENTRY AND NOT arg_ENTRY)
        target_sources(${target}Objects PRIVATE ${runtime}/ModuleEntry.cpp)
        set(arg_ENTRY DllMain)
    endif()
    target_link_libraries(${target} PRIVATE VarnelPluginRuntime)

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
        target_link_libraries(${target} PRIVATE VarnelPluginKernel32 -Wl,/manifest:no)
    else()
        if(arg_NO_ENTRY)
            # GNU ld has no switch for "no entry": an entry at address 0 leaves the field empty.
            set(entry LINKER:--entry,0)
        else()
            # The entry function is __stdcall with 12 bytes of arguments: its symbol is decorated.
            set(entry LINKER:--entry,_${arg_ENTRY}@12)
        endif()
        target_link_options(${target} PRIVATE
            -nostdlib -s ${entry} LINKER:--subsystem,windows
            LINKER:--no-insert-timestamp LINKER:--image-base,${VARNEL_DLL_IMAGE_BASE}
            LINKER:--dynamicbase LINKER:--nxcompat)
        target_link_libraries(${target} PRIVATE kernel32)
    endif()
endfunction()
