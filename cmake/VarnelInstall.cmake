# What `cmake --install` of a build tree installs (and CPack packages):
#   include/varnel/            the headers a host and every plug-in share, and the runtime's for plug-ins
#   share/varnel/cmake/        the CMake package (find_package(Varnel)), varnel_add_plugin_module,
#                              varnel_add_plugin_check and the toolchain files
#   share/varnel/PluginModule/ the plug-in runtime's sources, built for the consumer's toolchain
#   share/varnel/template/     a starter plug-in project (varnel-host --new-plugin copies it)
#   bin/varnel-host            the simulator and checker's front end
#   lib/varnel/                what it runs: varnel-host.exe (the tree with the Windows tools),
#                              varnel-check, varnel-cpu-check, varnel-module and
#                              varnel-console-host (a tree with the checking tools)
#   share/doc/varnel/          the README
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
    install(PROGRAMS varnel-host DESTINATION bin)
    install(PROGRAMS tools/wine-run.sh DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
    install(FILES README.md DESTINATION share/doc/varnel)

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
    install(TARGETS varnel-check varnel-cpu-check varnel-module RUNTIME DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
endif()
if(TARGET varnel-console-host AND NOT VARNEL_SANITIZE)
    install(TARGETS varnel-console-host RUNTIME DESTINATION ${VARNEL_INSTALL_TOOLS_DIR})
endif()
