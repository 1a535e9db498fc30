# Cross-compiles for 64-bit little-endian MIPS (mips64el) with Debian's
# g++-mips64el-linux-gnuabi64; the tests run under qemu-mips64el.
set(KESTRAWN_TARGET_TRIPLE mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(KESTRAWN_MACHINE_NAME "64-bit MIPS (little-endian)")
set(KESTRAWN_DEBIAN_ARCH mips64el)
set(KESTRAWN_QEMU qemu-mips64el)
# GCC 12 has no stack probes of its own for this machine, but its generic
# ones guard every frame (seen in the code it makes).
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
# The unit tests, built unoptimised elsewhere, are built with -O1 here: at
# -O0, GCC 12's code for their static initialisers dies of a misaligned
# access under qemu-mips64el before a test runs.
set(KESTRAWN_TEST_OPTIMISATION -O1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
