# CTest tests of a plug-in module, run by the SDK's varnel-host (its own copy in this source tree,
# bin/varnel-host of an installed SDK), which is also the imported program Varnel::varnel-host.
include_guard(GLOBAL)

find_program(VARNEL_HOST_SCRIPT varnel-host
    PATHS ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../../bin NO_DEFAULT_PATH
    DOC "The SDK's varnel-host: the host simulator and the conformance check")
if(VARNEL_HOST_SCRIPT AND NOT TARGET Varnel::varnel-host)
    add_executable(Varnel::varnel-host IMPORTED GLOBAL)
    set_target_properties(Varnel::varnel-host PROPERTIES IMPORTED_LOCATION ${VARNEL_HOST_SCRIPT})
endif()
set(VARNEL_CHECK_VERDICT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VarnelCheckVerdict.cmake)

# varnel_add_plugin_check(<target> [TIMEOUT <seconds>] [FRAMES <n>] [LEVEL quick|full|fuzz]
#                         [ENGINE windows|console|both] [ONLY <id>...] [SKIP <id>...]
#                         [EXPECT <transcript>] [JUNIT <file>])
#
# <target>.check-run runs the conformance check (varnel-host --check) of the module <target>
# builds once, with each option passed on (--timeout, --level, --engine, --only, --skip, --junit),
# and passes when the check finished; <target>.check passes when none of its checks failed; one
# test per check it runs, <target>.check.<id> (ids from `varnel-host --check --list`), passes or
# fails by that check's verdict (a check the engine does not run is skipped), so that
# `ctest -R frames` and `ctest --rerun-failed` work per check (these need <target>.check-run,
# which CTest runs first). With FRAMES or EXPECT, <target>.frames runs the
# module in the host simulator for n frames (default 0), passing when it was driven to the end and,
# with EXPECT, its event lines are the transcript's (varnel-host --expect; made with --record).
# An unknown keyword or a value the check does not take stops the configure step.
function(varnel_add_plugin_check target)
    set(usage "varnel_add_plugin_check(<target> [TIMEOUT <seconds>] [FRAMES <n>] [LEVEL quick|full|fuzz] "
              "[ENGINE windows|console|both] [ONLY <id>...] [SKIP <id>...] [EXPECT <transcript>] [JUNIT <file>])")
    string(JOIN "" usage ${usage})
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;FRAMES;LEVEL;ENGINE;EXPECT;JUNIT" "ONLY;SKIP")
    if(arg_UNPARSED_ARGUMENTS)
        list(JOIN arg_UNPARSED_ARGUMENTS " " unknown)
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): unknown argument ${unknown}; usage: ${usage}")
    endif()
    if(arg_KEYWORDS_MISSING_VALUES)
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): ${arg_KEYWORDS_MISSING_VALUES} needs a value; "
                            "usage: ${usage}")
    endif()
    if(NOT VARNEL_HOST_SCRIPT)
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): the SDK's varnel-host was not found")
    endif()
    if(DEFINED arg_LEVEL AND NOT arg_LEVEL MATCHES "^(quick|full|fuzz)$")
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): LEVEL ${arg_LEVEL} is none of quick, full, fuzz")
    endif()
    if(DEFINED arg_ENGINE AND NOT arg_ENGINE MATCHES "^(windows|console|both)$")
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): ENGINE ${arg_ENGINE} is none of windows, console, both")
    endif()
    if(DEFINED arg_LEVEL AND DEFINED arg_ONLY)
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): ONLY names the checks exactly; give it without LEVEL")
    endif()
    if(DEFINED arg_EXPECT AND arg_ENGINE STREQUAL "console")
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): EXPECT compares a run on the Windows engine; the "
                            "console engine keeps no transcript")
    endif()

    set(timeout)
    if(DEFINED arg_TIMEOUT)
        set(timeout --timeout ${arg_TIMEOUT})
    endif()
    set(options ${timeout})
    if(DEFINED arg_JUNIT)
        # A report named without a folder goes to the build folder.
        get_filename_component(arg_JUNIT ${arg_JUNIT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    foreach(option LEVEL ENGINE JUNIT)
        if(DEFINED arg_${option})
            string(TOLOWER ${option} name)
            list(APPEND options --${name} ${arg_${option}})
        endif()
    endforeach()
    foreach(option ONLY SKIP)
        if(DEFINED arg_${option})
            string(TOLOWER ${option} name)
            list(JOIN arg_${option} "," ids)
            list(APPEND options --${name} ${ids})
        endif()
    endforeach()

    # The checks this selection runs, from the checker's own table: id and level of each.
    execute_process(COMMAND ${VARNEL_HOST_SCRIPT} --check --list
        OUTPUT_VARIABLE table ERROR_VARIABLE error RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
        message(FATAL_ERROR "varnel_add_plugin_check(${target}): `varnel-host --check --list` failed: ${error}")
    endif()
    set(levels quick full fuzz)
    set(chosen full)
    if(DEFINED arg_LEVEL)
        set(chosen ${arg_LEVEL})
    endif()
    list(FIND levels ${chosen} most)
    string(REPLACE "\n" ";" rows "${table}")
    set(ids)
    set(known)
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" fields "${row}")
        list(LENGTH fields count)
        if(count LESS 3)
            continue()
        endif()
        list(GET fields 0 id)
        list(GET fields 2 level)
        list(APPEND known ${id})
        list(FIND levels ${level} rank)
        if(DEFINED arg_ONLY)
            if(NOT id IN_LIST arg_ONLY)
                continue()
            endif()
        elseif(rank GREATER most OR id IN_LIST arg_SKIP)
            continue()
        endif()
        list(APPEND ids ${id})
    endforeach()
    foreach(id IN LISTS arg_ONLY arg_SKIP)
        if(NOT id IN_LIST known)
            list(JOIN known ", " all)
            message(FATAL_ERROR "varnel_add_plugin_check(${target}): ${id} is no check id; the ids: ${all}")
        endif()
    endforeach()

    set(results ${CMAKE_CURRENT_BINARY_DIR}/${target}.check.json)
    add_test(NAME ${target}.check-run
        COMMAND ${CMAKE_COMMAND} -DVARNEL_RUN=check -DVARNEL_RESULTS=${results} -P ${VARNEL_CHECK_VERDICT_SCRIPT}
                -- $<TARGET_FILE:Varnel::varnel-host> --check ${options} --json ${results} $<TARGET_FILE:${target}>)
    set_tests_properties(${target}.check-run PROPERTIES FIXTURES_SETUP ${target}.check)
    add_test(NAME ${target}.check
        COMMAND ${CMAKE_COMMAND} -DVARNEL_RUN=verdict -DVARNEL_RESULTS=${results} -P ${VARNEL_CHECK_VERDICT_SCRIPT})
    set_tests_properties(${target}.check PROPERTIES FIXTURES_REQUIRED ${target}.check)
    foreach(id IN LISTS ids)
        add_test(NAME ${target}.check.${id}
            COMMAND ${CMAKE_COMMAND} -DVARNEL_RUN=verdict -DVARNEL_RESULTS=${results} -DVARNEL_CHECK_ID=${id}
                    -P ${VARNEL_CHECK_VERDICT_SCRIPT})
        set_tests_properties(${target}.check.${id} PROPERTIES FIXTURES_REQUIRED ${target}.check
            SKIP_REGULAR_EXPRESSION "^SKIP ")
    endforeach()

    if(DEFINED arg_FRAMES OR DEFINED arg_EXPECT)
        set(frames 0)
        if(DEFINED arg_FRAMES)
            set(frames ${arg_FRAMES})
        endif()
        set(engine)
        if(arg_ENGINE STREQUAL "console")
            set(engine --console)
        endif()
        set(expect)
        if(DEFINED arg_EXPECT)
            get_filename_component(transcript ${arg_EXPECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            set(expect --expect ${transcript})
        endif()
        add_test(NAME ${target}.frames
            COMMAND Varnel::varnel-host ${engine} --frames ${frames} ${timeout} ${expect} $<TARGET_FILE:${target}>)
        if(arg_ENGINE STREQUAL "both")
            add_test(NAME ${target}.frames.console
                COMMAND Varnel::varnel-host --console --frames ${frames} ${timeout} $<TARGET_FILE:${target}>)
        endif()
    endif()
endfunction()
