# Warnings for the project's own sources only; JUCE's module sources compile with their own flags.
add_library(nz_warnings INTERFACE)
target_compile_options(nz_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

# Give a target the headers and definitions of the plug-in's shared code without compiling JUCE again.
function(nz_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:NimbelZentrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:NimbelZentrel,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE NimbelZentrel nz_warnings)
endfunction()
