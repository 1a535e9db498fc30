# Cross-compiles for 32-bit little-endian MIPS (mipsel) with Debian's
# g++-mipsel-linux-gnu; the tests run under qemu-mipsel.
set(KESTRAWN_TARGET_TRIPLE mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(KESTRAWN_MACHINE_NAME "32-bit MIPS (little-endian)")
set(KESTRAWN_DEBIAN_ARCH mipsel)
set(KESTRAWN_QEMU qemu-mipsel)
# GCC 12 has no stack probes of its own for this machine, but its generic
# ones guard every frame (seen in the code it makes).
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
