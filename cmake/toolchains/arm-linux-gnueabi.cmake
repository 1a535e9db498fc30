# Cross-compiles for 32-bit Arm with software floating point (armel) with
# Debian's g++-arm-linux-gnueabi; the tests run under qemu-arm. GCC 12 has no
# stack clash protection for 32-bit Arm.
set(KESTRAWN_TARGET_TRIPLE arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRAWN_DEBIAN_ARCH armel)
set(KESTRAWN_QEMU qemu-arm)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
