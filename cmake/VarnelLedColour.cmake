# The LED colour of a build of the plug-in module. Green and red are the delivered builds; orange
# lights both elements and is built on request.

set(VARNEL_LED_COLOURS green red orange)
set(VARNEL_LED green CACHE STRING "LED colour of the plug-in module: one of ${VARNEL_LED_COLOURS}")
set_property(CACHE VARNEL_LED PROPERTY STRINGS ${VARNEL_LED_COLOURS})

# Stops the configure step unless colour is one that the module knows.
function(varnel_check_led_colour colour)
    if(NOT colour IN_LIST VARNEL_LED_COLOURS)
        string(REPLACE ";" ", " allowed "${VARNEL_LED_COLOURS}")
        message(FATAL_ERROR "Unknown LED colour '${colour}': VARNEL_LED must be one of ${allowed}.")
    endif()
endfunction()

# Gives target the definition that selects colour (see LoaderPlugin/LedColour.h).
function(varnel_target_led_colour target colour)
    varnel_check_led_colour("${colour}")
    string(TOUPPER "${colour}" upper)
    target_compile_definitions(${target} PRIVATE VARNEL_LED_${upper})
endfunction()

varnel_check_led_colour("${VARNEL_LED}")
