# Makes the Windows installer from its WiX source with wixl, reproducibly:
# wixl stamps the summary information with the time it runs and a package
# code of its own drawing, and the cabinet with each file's date. So the
# files are staged in msi/, dated SOURCE_DATE_EPOCH (the game stripped as
# the zip has it; strip, too, dates the executable's header by it), wixl and
# msibuild run at that time (under faketime), and msibuild sets the package
# code that the version fixes.
#
#   cmake -DWIXL=... -DSTRIP=... -DGAME=kestrawn.exe -DMSIBUILD=... -DFAKETIME=... -DSOURCE=kestrawn.wxs
#         -DOUTPUT=....msi -DFILES=ico|txt|... -DVERSION=... -DPACKAGE_CODE=... -DAUTHORS=...
#         -DKESTRAWN_CHANGELOG_EPOCH=...
#         -P make_msi.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
# string(TIMESTAMP) gives SOURCE_DATE_EPOCH when it is set; faketime reads it
# as a time of the zone TZ names.
string(TIMESTAMP at "@%Y-%m-%d %H:%M:%S" UTC)
cmake_path(GET OUTPUT PARENT_PATH build)
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE ${build}/msi)
file(COPY ${files} DESTINATION ${build}/msi)
execute_process(COMMAND ${STRIP} --strip-all -o ${build}/msi/kestrawn.exe ${GAME} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB staged ${build}/msi/*)
execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${staged} COMMAND_ERROR_IS_FATAL ANY)
set(faked ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f ${at})
execute_process(COMMAND ${faked} ${WIXL} --arch x64 --output ${OUTPUT} ${SOURCE}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
# wixl warns on standard error about the attributes it ignores: only its
# status tells.
if(NOT status EQUAL 0)
    message(FATAL_ERROR "wixl failed: ${errors}")
endif()
execute_process(COMMAND ${faked} ${MSIBUILD} ${OUTPUT} -s "Kestrawn ${VERSION} installer" "${AUTHORS}"
                        "x64;1033" "{${PACKAGE_CODE}}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "msibuild could not set the installer's summary information")
endif()
