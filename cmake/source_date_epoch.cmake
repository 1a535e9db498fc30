# Settles SOURCE_DATE_EPOCH, the date of every file in the packages, when the
# packages are made (included by cpack's options and by the installer's
# script, with KESTRAWN_SOURCE_DIR, KESTRAWN_CHANGELOG_EPOCH and GIT_EXECUTABLE
# set). A value set by whoever builds wins: a distribution sets it from its
# own changelog. Otherwise, in a git checkout, it is the time of the last
# commit, asked of git now so that it is never a stale one; and in a tree
# without git, such as the source release, the date of CHANGELOG's newest
# entry, as Debian's own tools take it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "${KESTRAWN_SOURCE_DIR}/.git" AND NOT "${GIT_EXECUTABLE}" STREQUAL "")
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
        WORKING_DIRECTORY "${KESTRAWN_SOURCE_DIR}"
        OUTPUT_VARIABLE last_commit_time
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET)
    if(last_commit_time MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${last_commit_time}")
    endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${KESTRAWN_CHANGELOG_EPOCH}")
endif()
