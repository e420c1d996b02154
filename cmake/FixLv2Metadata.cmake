# Corrects the LV2 metadata JUCE 7.0.5 generates, run after each build of the LV2 bundle:
#   cmake -DTTL=<bundle>/dsp.ttl -P FixLv2Metadata.cmake
# - JUCE gives each choice and switch parameter's labels at normalised values 0 to 1 while the parameter's
#   range is its plain one (0 to N), so a host building a menu from them names the wrong entries. The
#   labels come in step order; the k-th one belongs to the value minimum + k.
# - JUCE writes the maintainer's e-mail as a bare address, which is no IRI; foaf:mbox wants mailto:.
# Running it again on a corrected file changes nothing.

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL OR NOT EXISTS "${TTL}")
    message(FATAL_ERROR "FixLv2Metadata: no dsp.ttl at '${TTL}'")
endif()

file(READ "${TTL}" original)
# CMake treats ';' as a list separator; Turtle is full of them.
string(REPLACE ";" "@SEMI@" rest "${original}")

set(out "")
while(TRUE)
    string(FIND "${rest}" "lv2:scalePoint" at)
    if(at EQUAL -1)
        string(APPEND out "${rest}")
        break()
    endif()

    # The statement so far holds the parameter's name and range.
    string(SUBSTRING "${rest}" 0 ${at} head)
    string(REGEX MATCHALL "\nplug:[^\n]+" names "${head}")
    string(REGEX MATCHALL "lv2:minimum [^ \t\n@]+" minimums "${head}")
    string(REGEX MATCHALL "lv2:maximum [^ \t\n@]+" maximums "${head}")
    list(GET names -1 name)
    string(STRIP "${name}" name)
    list(GET minimums -1 minimum)
    list(GET maximums -1 maximum)
    string(REPLACE "lv2:minimum " "" minimum "${minimum}")
    string(REPLACE "lv2:maximum " "" maximum "${maximum}")
    if(NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$")
        message(FATAL_ERROR "FixLv2Metadata: ${name} has scale points over a range that is not whole numbers "
                            "(${minimum} to ${maximum})")
    endif()

    string(SUBSTRING "${rest}" ${at} -1 tail)
    string(FIND "${tail}" " .\n" stop)
    if(stop EQUAL -1)
        message(FATAL_ERROR "FixLv2Metadata: ${name}: unterminated scale point list")
    endif()
    string(SUBSTRING "${tail}" 0 ${stop} points)
    string(SUBSTRING "${tail}" ${stop} -1 rest)

    set(fixed "")
    set(k 0)
    while(TRUE)
        string(FIND "${points}" "rdf:value " v)
        if(v EQUAL -1)
            string(APPEND fixed "${points}")
            break()
        endif()
        math(EXPR valueAt "${v} + 10")
        string(SUBSTRING "${points}" 0 ${valueAt} before)
        string(APPEND fixed "${before}")
        string(SUBSTRING "${points}" ${valueAt} -1 points)
        string(REGEX MATCH "^[^ \t\n@]+" old "${points}")
        string(LENGTH "${old}" oldLength)
        string(SUBSTRING "${points}" ${oldLength} -1 points)
        math(EXPR value "${minimum} + ${k}")
        string(APPEND fixed "${value}")
        math(EXPR k "${k} + 1")
    endwhile()

    math(EXPR expected "${maximum} - ${minimum} + 1")
    if(NOT k EQUAL expected)
        message(FATAL_ERROR "FixLv2Metadata: ${name} has ${k} scale points for ${expected} values")
    endif()
    string(APPEND out "${head}${fixed}")
endwhile()

string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" out "${out}")
string(REPLACE "@SEMI@" ";" out "${out}")

if(NOT out STREQUAL original)
    file(WRITE "${TTL}" "${out}")
endif()
