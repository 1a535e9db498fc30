# Run by cpack once it has made the packages, which still stand in its
# staging directory: writes SHA256SUMS where they are going, in the form
# that `sha256sum --check` reads. A build makes more than one kind of package
# (cpack -G DEB, then -G RPM), so the sums of the others already there are
# kept, while their files are.
set(sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(names "")
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SHA256 "${package}" digest)
    cmake_path(GET package FILENAME name)
    list(APPEND names "${name}")
    string(APPEND sums "${digest}  ${name}\n")
endforeach()
set(kept "")
if(EXISTS "${sums_file}")
    file(STRINGS "${sums_file}" earlier)
    foreach(line IN LISTS earlier)
        if(line MATCHES "^[0-9a-f]+  (.+)$")
            set(name "${CMAKE_MATCH_1}")
            if(NOT name IN_LIST names AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${name}")
                string(APPEND kept "${line}\n")
            endif()
        endif()
    endforeach()
endif()
file(WRITE "${sums_file}" "${kept}${sums}")
