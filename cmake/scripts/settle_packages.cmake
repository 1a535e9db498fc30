# Run by cpack once it has made the packages, before their checksums are
# written: takes out of them what cpack lets the filesystem they were built
# on decide, so that a build in a tmpfs (a mktemp -d on most systems) and
# one on a disk make the same bytes.
#   - The Debian package's Installed-Size: cpack sums the sizes of every
#     file it packs, directories included, and a directory's size is its
#     filesystem's (4096 on ext4, a few dozen bytes on tmpfs). It is
#     reckoned again as dpkg-gencontrol reckons it, from the package's own
#     files: each regular file's and link's size in whole KiB, rounded up,
#     and 1 for each directory. Only the control member changes; it is made
#     with the tar and gzip settings cpack uses, and the package is put
#     together again as cpack lays it out, which is checked by putting the
#     unchanged members together first and getting cpack's package back.
#   - The zip's order: cpack adds the files in the order the directory is
#     read, which differs between filesystems (and between two ext4
#     filesystems). It is made again by the same writer (cmake -E tar, with
#     the same SOURCE_DATE_EPOCH for every date), in the order of the names.
# Every step's failure stops cpack: a package left as it was would differ
# from another build's without a word.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (cpack_options.cmake sets it)")
endif()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}: ${status} ${errors}")
    endif()
endfunction()

# The header of an ar member, as cpack writes it: the name, the date, owner
# and group 0, mode 100644, the size, each field left-aligned in its width.
function(ar_header name date size out)
    set(header "")
    foreach(field_width IN ITEMS "${name}|16" "${date}|12" "0|6" "0|6" "100644|8" "${size}|10")
        string(REPLACE "|" ";" pair "${field_width}")
        list(GET pair 0 field)
        list(GET pair 1 width)
        string(LENGTH "${field}" length)
        if(length GREATER width)
            message(FATAL_ERROR "an ar field too long: ${field}")
        endif()
        math(EXPR padding "${width} - ${length}")
        string(REPEAT " " ${padding} spaces)
        string(APPEND header "${field}${spaces}")
    endforeach()
    file(WRITE "${out}" "${header}`\n")
endfunction()

# Puts the members together as cpack does: the ar signature, then each
# member's header and bytes, padded to an even length with a line feed.
function(write_ar scratch date output)
    set(parts "${scratch}/signature")
    file(WRITE "${scratch}/signature" "!<arch>\n")
    file(WRITE "${scratch}/padding" "\n")
    foreach(member IN ITEMS debian-binary control.tar.gz data.tar.gz)
        file(SIZE "${scratch}/${member}" size)
        ar_header("${member}" "${date}" "${size}" "${scratch}/${member}.header")
        list(APPEND parts "${scratch}/${member}.header" "${scratch}/${member}")
        math(EXPR odd "${size} % 2")
        if(odd)
            list(APPEND parts "${scratch}/padding")
        endif()
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${parts} OUTPUT_FILE "${output}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake -E cat: ${status}")
    endif()
endfunction()

# control.tar.gz from the files of ${dir} named in ${members} (./NAME), in
# that order, as cpack makes it: GNU tar's format, owned by root, mode 0644,
# dated SOURCE_DATE_EPOCH, no padding after the end blocks, gzip's level 6
# with no name and no date.
function(write_control_tar dir members output)
    find_program(TAR tar)
    find_program(GZIP gzip)
    if(NOT TAR OR NOT GZIP)
        message(FATAL_ERROR "tar and gzip remake the Debian package's control member")
    endif()
    execute_process(
        COMMAND "${TAR}" --create --format=gnu --blocking-factor=1 --owner=root:0 --group=root:0 --mode=0644
                "--mtime=@$ENV{SOURCE_DATE_EPOCH}" -C "${dir}" ${members}
        COMMAND "${GZIP}" -6n
        OUTPUT_FILE "${output}"
        RESULTS_VARIABLE statuses
        ERROR_VARIABLE errors)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "making control.tar.gz: ${statuses} ${errors}")
    endif()
endfunction()

# Stops cpack with `why` unless the files `made` and `again` hold the same
# bytes.
function(assert_same_bytes made again why)
    file(SHA256 "${made}" made_sum)
    file(SHA256 "${again}" again_sum)
    if(NOT made_sum STREQUAL again_sum)
        message(FATAL_ERROR "${why}")
    endif()
endfunction()

function(settle_deb package)
    set(scratch "${package}.settle")
    file(REMOVE_RECURSE "${scratch}")
    file(MAKE_DIRECTORY "${scratch}/control" "${scratch}/data")
    run("${CMAKE_COMMAND}" -E chdir "${scratch}" "${CMAKE_COMMAND}" -E tar xf "${package}")
    foreach(member IN ITEMS debian-binary control.tar.gz data.tar.gz)
        if(NOT EXISTS "${scratch}/${member}")
            message(FATAL_ERROR "${package} has no ${member}")
        endif()
    endforeach()
    # The members' date, from the first header.
    file(READ "${package}" head LIMIT 68)
    if(NOT head MATCHES "^!<arch>\ndebian-binary   ([0-9]+) +")
        message(FATAL_ERROR "${package} does not begin as cpack's Debian packages do")
    endif()
    set(date "${CMAKE_MATCH_1}")
    write_ar("${scratch}" "${date}" "${scratch}/as-cpack.deb")
    assert_same_bytes("${package}" "${scratch}/as-cpack.deb"
                      "${package} is not laid out as this script puts it together again")

    run("${CMAKE_COMMAND}" -E chdir "${scratch}/control" "${CMAKE_COMMAND}" -E tar xf ../control.tar.gz)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf ../control.tar.gz WORKING_DIRECTORY "${scratch}/control"
                    OUTPUT_VARIABLE members RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake -E tar tf control.tar.gz: ${status}")
    endif()
    string(STRIP "${members}" members)
    string(REPLACE "\n" ";" members "${members}")
    write_control_tar("${scratch}/control" "${members}" "${scratch}/control-again.tar.gz")
    assert_same_bytes("${scratch}/control.tar.gz" "${scratch}/control-again.tar.gz"
                      "${package}'s control.tar.gz is not made as this script makes it again")

    # Installed-Size as dpkg-gencontrol reckons it.
    run("${CMAKE_COMMAND}" -E chdir "${scratch}/data" "${CMAKE_COMMAND}" -E tar xf ../data.tar.gz)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${scratch}/data/*")
    set(kib 1) # the root directory
    foreach(entry IN LISTS entries)
        if(IS_SYMLINK "${entry}")
            file(READ_SYMLINK "${entry}" target)
            string(LENGTH "${target}" size)
        elseif(IS_DIRECTORY "${entry}")
            set(size 1024)
        else()
            file(SIZE "${entry}" size)
        endif()
        math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endforeach()
    file(READ "${scratch}/control/control" control)
    string(REGEX MATCHALL "(^|\n)Installed-Size: [0-9]+\n" fields "${control}")
    list(LENGTH fields count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${package}'s control file has ${count} Installed-Size fields")
    endif()
    string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${kib}\n" control "${control}")
    file(WRITE "${scratch}/control/control" "${control}")
    write_control_tar("${scratch}/control" "${members}" "${scratch}/control.tar.gz")
    write_ar("${scratch}" "${date}" "${scratch}/settled.deb")
    file(RENAME "${scratch}/settled.deb" "${package}")
    file(REMOVE_RECURSE "${scratch}")
endfunction()

function(settle_zip package)
    cmake_path(GET package PARENT_PATH dir)
    cmake_path(GET package STEM LAST_ONLY folder)
    if(NOT IS_DIRECTORY "${dir}/${folder}")
        message(FATAL_ERROR "${package}: its files are not staged in ${dir}/${folder}")
    endif()
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/${folder}/*")
    list(SORT entries COMPARE STRING)
    set(again "${package}.sorted")
    run("${CMAKE_COMMAND}" -E chdir "${dir}" "${CMAKE_COMMAND}" -E tar cf "${again}" --format=zip ${entries})
    # The same entries, in another order.
    foreach(zip IN ITEMS package again)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${${zip}}" OUTPUT_VARIABLE listing_${zip}
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "cmake -E tar tf ${${zip}}: ${status}")
        endif()
        string(STRIP "${listing_${zip}}" listing_${zip})
        string(REPLACE "\n" ";" listing_${zip} "${listing_${zip}}")
        list(SORT listing_${zip} COMPARE STRING)
    endforeach()
    if(NOT listing_package STREQUAL listing_again)
        message(FATAL_ERROR "${package} made again holds ${listing_again}, where cpack's holds ${listing_package}")
    endif()
    file(RENAME "${again}" "${package}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        settle_deb("${package}")
    elseif(package MATCHES "\\.zip$")
        settle_zip("${package}")
    endif()
endforeach()
