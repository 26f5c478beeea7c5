# What `cmake --install` of a build tree installs (and CPack packages):
#   include/varnel/            the headers a host and every plug-in share, and the runtime's for plug-ins
#   share/varnel/cmake/        the CMake package (find_package(Varnel)), varnel_add_plugin_module,
#                              varnel_add_plugin_check and the toolchain files
#   share/varnel/PluginModule/ the plug-in runtime's sources, built for the consumer's toolchain
#   share/varnel/template/     a starter plug-in project (varnel-host --new-plugin copies it)
#   share/varnel/schemas/      the JSON Schemas of the checker's report and list documents
#   bin/varnel-host            the front end (tools/front-end, the tree with the checking tools)
#   lib/varnel/                what it runs: varnel-host.exe (the tree with the Windows tools),
#                              varnel-check, varnel-cpu-check, varnel-module,
#                              varnel-console-host and varnel-deploy (a tree with the checking tools)
#   share/doc/varnel-sdk/      the README and its reference pages (docs/), the copyright and the
#                              changelog, under the Debian package's name (VarnelSuperbuild.cmake's
#                              CPACK_PACKAGE_NAME)
#   share/man/man1/            the manual pages of varnel-host and each checking tool, made from
#                              the reference pages' sections and option tables (tools/make-manpages.py)
# A tree installs the SDK's files when VARNEL_INSTALL_SDK is on and the programs it built, so that
# the trees of a superbuild together install the whole SDK once.
include(CMakePackageConfigHelpers)

# A project that adds this one as a subproject installs its own things, not the SDK.
option(VARNEL_INSTALL_SDK "Install the SDK's files: headers, CMake package, runtime, template, varnel-host"
       ${PROJECT_IS_TOP_LEVEL})

set(VARNEL_INSTALL_INCLUDE_DIR include/varnel)
set(VARNEL_INSTALL_CMAKE_DIR share/varnel/cmake)
set(VARNEL_INSTALL_TEMPLATE_DIR share/varnel/template)
set(VARNEL_INSTALL_TOOLS_DIR lib/varnel)

if(VARNEL_INSTALL_SDK)
    install(FILES ${VARNEL_PUBLIC_HEADERS} DESTINATION ${VARNEL_INSTALL_INCLUDE_DIR})
    # The runtime's headers that a plug-in includes, with the others (the runtime's sources below
    # have their own copy).
    install(FILES PluginModule/VarnelPluginFactory.h PluginModule/ModuleMemory.h PluginModule/PlacementNew.h
                  PluginModule/VarnelString.h PluginModule/VarnelFormat.h
            DESTINATION ${VARNEL_INSTALL_INCLUDE_DIR})
    install(FILES cmake/VarnelPluginModule.cmake cmake/VarnelPluginCheck.cmake cmake/VarnelTargetDefaults.cmake
                  cmake/VarnelImportLibrary.cmake cmake/VarnelCheckVerdict.cmake
            DESTINATION ${VARNEL_INSTALL_CMAKE_DIR})
    install(DIRECTORY cmake/toolchains DESTINATION ${VARNEL_INSTALL_CMAKE_DIR})
    install(DIRECTORY PluginModule/ DESTINATION share/varnel/PluginModule PATTERN CMakeLists.txt EXCLUDE)
    install(DIRECTORY template/ DESTINATION ${VARNEL_INSTALL_TEMPLATE_DIR})
    install(DIRECTORY tools/checker/schemas/ DESTINATION share/varnel/schemas)
    install(PROGRAMS tools/wine-run.sh DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
    set(doc_dir share/doc/varnel-sdk)
    install(FILES README.md cmake/debian/copyright DESTINATION ${doc_dir})
    install(DIRECTORY docs DESTINATION ${doc_dir})
    # The changelog and the manual pages compressed as Debian's tools do: gzip -9, no name or time.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    find_program(VARNEL_GZIP gzip REQUIRED)
    set(man_dir ${CMAKE_BINARY_DIR}/sdk/man)
    set(man_pages)
    foreach(program varnel-host varnel-check varnel-cpu-check varnel-module varnel-console-host)
        list(APPEND man_pages ${man_dir}/${program}.1)
    endforeach()
    list(TRANSFORM man_pages APPEND .gz OUTPUT_VARIABLE compressed_pages)
    set(changelog ${CMAKE_BINARY_DIR}/sdk/changelog.gz)
    # varnel-host's synopsis is its --help's usage lines, from the tools tree's front end; a tree
    # configured on its own without one names --help instead.
    set(VARNEL_FRONT_END_PROGRAM "" CACHE FILEPATH
        "varnel-host of the tools build tree (build/tools/tools/front-end/varnel-host), for its manual page")
    set(front_end ${VARNEL_FRONT_END_PROGRAM})
    if(TARGET varnel-host-front-end)
        set(front_end $<TARGET_FILE:varnel-host-front-end>)
    endif()
    set(front_end_help -)
    set(help_command)
    if(front_end)
        set(front_end_help ${man_dir}/varnel-host-help.txt)
        set(help_command COMMAND sh -c "\"$1\" --help > \"$2\"" _ ${front_end} ${front_end_help})
    endif()
    add_custom_command(OUTPUT ${compressed_pages} ${changelog}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
        ${help_command}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-manpages.py ${man_dir} ${PROJECT_VERSION}
                ${PROJECT_SOURCE_DIR}/docs ${PROJECT_SOURCE_DIR}/tools/checker/README.md ${front_end_help}
        COMMAND ${VARNEL_GZIP} -9nf ${man_pages}
        COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" _ ${VARNEL_GZIP} ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-manpages.py ${PROJECT_SOURCE_DIR}/docs/simulator.md
                ${PROJECT_SOURCE_DIR}/docs/checks.md
                ${PROJECT_SOURCE_DIR}/tools/checker/README.md ${front_end}
                ${PROJECT_SOURCE_DIR}/tools/options/OptionTable.cpp ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
        COMMENT "Manual pages and changelog" VERBATIM)
    add_custom_target(VarnelSdkDocumentation ALL DEPENDS ${compressed_pages} ${changelog})
    install(FILES ${compressed_pages} DESTINATION share/man/man1)
    install(FILES ${changelog} DESTINATION ${doc_dir})

    # The one project version, for varnel-host --version and find_package's version check.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sdk/version CONTENT "${PROJECT_VERSION}\n")
    install(FILES ${CMAKE_BINARY_DIR}/sdk/version DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
    configure_package_config_file(cmake/VarnelConfig.cmake.in ${CMAKE_BINARY_DIR}/sdk/VarnelConfig.cmake
        INSTALL_DESTINATION ${VARNEL_INSTALL_CMAKE_DIR}
        PATH_VARS VARNEL_INSTALL_INCLUDE_DIR VARNEL_INSTALL_CMAKE_DIR VARNEL_INSTALL_TEMPLATE_DIR)
    # The package builds for the console whatever the build machine is: no check of its word size.
    write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/VarnelConfigVersion.cmake
        COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
    install(FILES ${CMAKE_BINARY_DIR}/sdk/VarnelConfig.cmake ${CMAKE_BINARY_DIR}/sdk/VarnelConfigVersion.cmake
            DESTINATION ${VARNEL_INSTALL_CMAKE_DIR})
endif()

# The programs, from the trees that build them; the checking tools of a sanitizer build are for
# its tests only.
if(TARGET HostSimulator)
    install(TARGETS HostSimulator RUNTIME DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
endif()
if(TARGET varnel-check AND NOT VARNEL_SANITIZE)
    install(TARGETS varnel-check varnel-cpu-check varnel-module varnel-symbolize RUNTIME DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
endif()
if(TARGET varnel-console-host AND NOT VARNEL_SANITIZE)
    install(TARGETS varnel-console-host RUNTIME DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
endif()
if(TARGET varnel-deploy AND NOT VARNEL_SANITIZE)
    install(TARGETS varnel-deploy RUNTIME DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
endif()
if(TARGET varnel-host-front-end AND NOT VARNEL_SANITIZE)
    install(TARGETS varnel-host-front-end RUNTIME DESTINATION bin)
endif()
