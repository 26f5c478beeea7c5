# The LED colours of the plug-in module, read from the one table LoaderPlugin/LedColours.txt.
#
# Sets VARNEL_LED_COLOURS (every colour), VARNEL_LED_DELIVERED (those `make` builds by default)
# and, per colour, VARNEL_LED_<colour>_STATES and VARNEL_LED_<colour>_TEXT. Writes the table as
# C++ initialisers to <build>/generated/LedColourRows.inc for the tests, which compare against it.

set(VARNEL_LED_TABLE ${PROJECT_SOURCE_DIR}/LoaderPlugin/LedColours.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VARNEL_LED_TABLE})

set(VARNEL_LED_COLOURS)
set(VARNEL_LED_DELIVERED)
set(led_table_rows "")
file(STRINGS ${VARNEL_LED_TABLE} led_lines)
foreach(line IN LISTS led_lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    if(NOT line MATCHES "^([a-z]+)[ \t]+(0x[0-9A-Fa-f][0-9A-Fa-f])[ \t]+(yes|no)[ \t]+([^\"\\\\]*[^ \t\"\\\\])[ \t]*$")
        message(FATAL_ERROR "${VARNEL_LED_TABLE}: not a colour line: '${line}'")
    endif()
    set(colour ${CMAKE_MATCH_1})
    list(APPEND VARNEL_LED_COLOURS ${colour})
    if(CMAKE_MATCH_3 STREQUAL "yes")
        list(APPEND VARNEL_LED_DELIVERED ${colour})
    endif()
    set(VARNEL_LED_${colour}_STATES ${CMAKE_MATCH_2})
    set(VARNEL_LED_${colour}_TEXT "${CMAKE_MATCH_4}")
    string(APPEND led_table_rows "    {\"${colour}\", ${CMAKE_MATCH_2}, \"${CMAKE_MATCH_4}\"},\n")
endforeach()

set(VARNEL_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${VARNEL_GENERATED_INCLUDE_DIR}/LedColourRows.inc CONTENT
"// Made by CMake from LoaderPlugin/LedColours.txt. One initialiser per colour:
// {name, LED states byte, console text}. Included inside the initialiser of a table.
${led_table_rows}")

# Stops the configure step unless colour is one of the table.
function(varnel_check_led_colour colour)
    if(NOT colour IN_LIST VARNEL_LED_COLOURS)
        string(REPLACE ";" ", " allowed "${VARNEL_LED_COLOURS}")
        message(FATAL_ERROR "Unknown LED colour '${colour}': it must be one of ${allowed}.")
    endif()
endfunction()

# Builds target in colour: its states byte and console text become the definitions that
# LoaderPlugin/LedColour.h reads.
function(varnel_target_led_colour target colour)
    varnel_check_led_colour("${colour}")
    target_compile_definitions(${target} PRIVATE
        VARNEL_LED_STATES=${VARNEL_LED_${colour}_STATES}
        "VARNEL_LED_TEXT=\"${VARNEL_LED_${colour}_TEXT}\"")
endfunction()
