# Settings that every target of the project gets, whatever the compiler.
include_guard(GLOBAL)

option(VARNEL_SANITIZE "Build native code with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Warnings are errors in this project's own code; a project that uses the SDK chooses for its own
# modules (the VARNEL_WARNINGS_AS_ERRORS property of a module target, which this sets by default).
option(VARNEL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors in the SDK's code and, by default, in modules"
       OFF)

# Every compiler the project uses takes GNU-style options.
function(varnel_target_defaults target)
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(VARNEL_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(VARNEL_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()
