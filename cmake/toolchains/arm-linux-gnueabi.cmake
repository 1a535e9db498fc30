# Cross-compiles for 32-bit Arm with software floating point (armel) with
# Debian's g++-arm-linux-gnueabi; the tests run under qemu-arm.
set(KESTRAWN_TARGET_TRIPLE arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRAWN_MACHINE_NAME "32-bit Arm (soft float)")
set(KESTRAWN_DEBIAN_ARCH armel)
set(KESTRAWN_QEMU qemu-arm)
# GCC 12 has no stack probes of its own for this machine, but its generic
# ones guard every frame (seen in the code it makes).
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
