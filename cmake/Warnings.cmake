# Warnings for the project's own sources only; JUCE's module sources compile with their own flags.
set(NZ_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(NZ_WERROR)
    list(APPEND NZ_WARNING_FLAGS -Werror)
endif()
add_library(nz_warnings INTERFACE)
target_compile_options(nz_warnings INTERFACE ${NZ_WARNING_FLAGS} -Wno-missing-field-initializers)

# Give a target the headers and definitions of the plug-in's shared code without compiling JUCE again.
function(nz_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:NimbelZentrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:NimbelZentrel,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE NimbelZentrel nz_warnings)
endfunction()

# A console program that loads the built VST3 and LV2 through JUCE's hosting. Hosting needs its own
# build of the processors module (the plug-in's copy has hosting off).
function(nz_add_plugin_host target)
    juce_add_console_app(${target} PRODUCT_NAME "${target}")
    target_sources(${target} PRIVATE ${ARGN})
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        NZ_VST3_PATH="${CMAKE_BINARY_DIR}/plugin/NimbelZentrel_artefacts/$<CONFIG>/VST3/Nimbel Zentrel.vst3"
        NZ_LV2_DIR="${CMAKE_BINARY_DIR}/plugin/NimbelZentrel_artefacts/$<CONFIG>/LV2")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_recommended_config_flags
        PkgConfig::NZ_SYSLIBS)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${NZ_WARNING_FLAGS}")
    if(NZ_SANITIZE STREQUAL "address")
        # The LV2 reader JUCE bundles for hosting calls its callbacks through pointers of another type,
        # and JUCE's window embedding for LV2 editors can run a queued resize after its owner is gone.
        target_compile_options(${target} PRIVATE -fno-sanitize=function,vptr)
    endif()
    add_dependencies(${target} NimbelZentrel_VST3 NimbelZentrel_LV2)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
