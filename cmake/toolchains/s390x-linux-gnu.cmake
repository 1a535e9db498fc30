# Cross-compiles for 64-bit big-endian IBM Z (s390x) with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x.
set(KESTRAWN_TARGET_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KESTRAWN_MACHINE_NAME "IBM Z (64-bit, big-endian)")
set(KESTRAWN_DEBIAN_ARCH s390x)
set(KESTRAWN_RPM_ARCH s390x)
set(KESTRAWN_QEMU qemu-s390x)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
