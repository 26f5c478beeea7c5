# Import libraries for the project's Windows code, made from small export lists since there is no
# Windows SDK on the build machine.

# varnel_add_import_library(<name> <file.def>)
#
# Makes <binary dir>/import-libraries/<name>.lib from the export list with llvm-dlltool (names
# decorated for __stdcall, "Sleep@4", are linked to the undecorated names that the DLLs export)
# and an INTERFACE library <name> that links it. <name>_LIBRARY holds the file's path, for link
# commands that name it directly.
function(varnel_add_import_library name def)
    find_program(VARNEL_DLLTOOL llvm-dlltool REQUIRED)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/import-libraries)
    set(library ${dir}/${name}.lib)
    add_custom_command(OUTPUT ${library}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VARNEL_DLLTOOL} -m i386 -k -d ${def} -l ${library}
        DEPENDS ${def}
        COMMENT "Import library ${name}.lib")
    add_custom_target(${name}File DEPENDS ${library})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${library})
    add_dependencies(${name} ${name}File)
    set(${name}_LIBRARY ${library} PARENT_SCOPE)
endfunction()
