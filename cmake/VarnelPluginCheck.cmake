# CTest tests of a plug-in module, run by the SDK's varnel-host (its own copy in this source tree,
# bin/varnel-host of an installed SDK).
include_guard(GLOBAL)

find_program(VARNEL_HOST_SCRIPT varnel-host
    PATHS ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../../bin NO_DEFAULT_PATH
    DOC "The SDK's varnel-host script: the host simulator and the conformance check")

# varnel_add_plugin_check(<target> [TIMEOUT <seconds>] [FRAMES <n>])
#
# <target>.check: the conformance check (varnel-host --check) of the module <target> builds,
# passing when no check fails. With FRAMES, also <target>.frames: the module in the host
# simulator for n frames, passing when the simulator drove it to the end. TIMEOUT limits each
# plug-in operation (the simulator's --timeout, default 10 s).
function(varnel_add_plugin_check target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;FRAMES" "")
    if(NOT VARNEL_HOST_SCRIPT)
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): the SDK's varnel-host was not found")
    endif()
    set(timeout)
    if(DEFINED arg_TIMEOUT)
        set(timeout --timeout ${arg_TIMEOUT})
    endif()
    add_test(NAME ${target}.check COMMAND ${VARNEL_HOST_SCRIPT} --check ${timeout} $<TARGET_FILE:${target}>)
    if(DEFINED arg_FRAMES)
        add_test(NAME ${target}.frames
            COMMAND ${VARNEL_HOST_SCRIPT} --frames ${arg_FRAMES} ${timeout} $<TARGET_FILE:${target}>)
    endif()
endfunction()
