# Cross-compiles for 64-bit Arm (arm64) with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64.
set(KESTRAWN_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KESTRAWN_MACHINE_NAME "64-bit Arm")
set(KESTRAWN_DEBIAN_ARCH arm64)
set(KESTRAWN_RPM_ARCH aarch64)
set(KESTRAWN_QEMU qemu-aarch64)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection -mbranch-protection=standard")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
