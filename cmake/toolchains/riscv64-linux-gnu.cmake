# Cross-compiles for 64-bit RISC-V (riscv64) with Debian's
# g++-riscv64-linux-gnu; the tests run under qemu-riscv64.
set(KESTRAWN_TARGET_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(KESTRAWN_MACHINE_NAME "64-bit RISC-V")
set(KESTRAWN_DEBIAN_ARCH riscv64)
set(KESTRAWN_QEMU qemu-riscv64)
# GCC 12 probes only the frames whose size is known at run time here (its
# generic probes), which is all it can do.
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
