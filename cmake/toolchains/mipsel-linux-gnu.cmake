# Cross-compiles for 32-bit little-endian MIPS (mipsel) with Debian's
# g++-mipsel-linux-gnu; the tests run under qemu-mipsel. GCC 12 has no stack
# clash protection for MIPS.
set(KESTRAWN_TARGET_TRIPLE mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(KESTRAWN_DEBIAN_ARCH mipsel)
set(KESTRAWN_QEMU qemu-mipsel)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
