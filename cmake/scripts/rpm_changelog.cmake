# Writes CHANGELOG (Debian's changelog format, newest entry first) as the
# %changelog of the RPM, entry for entry:
#
#   * Tue Dec 22 2026 NAME <MAIL> - VERSION-RELEASE
#   - the first item
#     its next line
#
# Run at build time: cmake -DCHANGELOG=... -DOUTPUT=... -DRELEASE=... -P rpm_changelog.cmake
file(STRINGS "${CHANGELOG}" lines ENCODING UTF-8)
set(entries "")
set(items "")
set(version "")
foreach(line IN LISTS lines)
    # rpm would expand a % in the text as a macro.
    string(REPLACE "%" "%%" line "${line}")
    if(line MATCHES "^kestrawn \\(([^)]+)\\) ")
        set(version "${CMAKE_MATCH_1}")
        set(items "")
    elseif(line MATCHES "^  \\* (.*)$")
        string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
        string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+ <[^>]+>)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        if(version STREQUAL "" OR items STREQUAL "")
            message(FATAL_ERROR "${CHANGELOG}: an entry without a 'kestrawn (VERSION)' line or without items")
        endif()
        set(day "${CMAKE_MATCH_3}")
        string(LENGTH "${day}" digits)
        if(digits EQUAL 1)
            set(day "0${day}")
        endif()
        if(NOT entries STREQUAL "")
            string(APPEND entries "\n")
        endif()
        string(APPEND entries "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${day} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${version}-${RELEASE}\n${items}")
        set(version "")
    elseif(NOT line MATCHES "^ *$" AND NOT line MATCHES "^  \\[ .* \\]$")
        message(FATAL_ERROR "${CHANGELOG}: a line that is not in Debian's changelog format: ${line}")
    endif()
endforeach()
if(entries STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG} has no entry")
endif()
file(WRITE "${OUTPUT}" "${entries}")
