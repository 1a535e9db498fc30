# Run by cpack once it has made the packages, which still stand in its
# staging directory: writes SHA256SUMS where they are going, in the form
# that `sha256sum --check` reads.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SHA256 "${package}" digest)
    cmake_path(GET package FILENAME name)
    string(APPEND sums "${digest}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
