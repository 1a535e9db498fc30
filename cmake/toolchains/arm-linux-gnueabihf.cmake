# Cross-compiles for 32-bit Arm with hardware floating point (armhf) with
# Debian's g++-arm-linux-gnueabihf; the tests run under qemu-arm.
set(KESTRAWN_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRAWN_MACHINE_NAME "32-bit Arm (hard float)")
set(KESTRAWN_DEBIAN_ARCH armhf)
set(KESTRAWN_QEMU qemu-arm)
# GCC 12 has no stack probes of its own for this machine, but its generic
# ones guard every frame (seen in the code it makes).
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
