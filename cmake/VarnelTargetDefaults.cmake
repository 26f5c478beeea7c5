# Settings that every target of the project gets, whatever the compiler.

option(VARNEL_SANITIZE "Build native code with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Warnings are errors on every compiler the project uses; all of them take GNU-style options.
function(varnel_target_defaults target)
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    if(VARNEL_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()
