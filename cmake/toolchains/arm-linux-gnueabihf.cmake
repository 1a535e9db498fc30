# Cross-compiles for 32-bit Arm with hardware floating point (armhf) with
# Debian's g++-arm-linux-gnueabihf; the tests run under qemu-arm.
set(KESTRAWN_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRAWN_DEBIAN_ARCH armhf)
set(KESTRAWN_QEMU qemu-arm)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
