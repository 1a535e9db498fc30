# Settles SOURCE_DATE_EPOCH, the date of every file in the packages, when the
# packages are made (included by cpack's options and by the installer's
# script, with KESTRAWN_CHANGELOG_EPOCH set). A value set by whoever builds
# wins: a distribution sets it from its own changelog. Otherwise it is the
# date of CHANGELOG's newest entry, as Debian's own tools take it, so that a
# git clone and the source tarball of the same commit, which hold the same
# CHANGELOG, make the same packages.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${KESTRAWN_CHANGELOG_EPOCH}")
endif()
