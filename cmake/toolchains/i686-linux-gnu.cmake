# Cross-compiles for 32-bit x86 (i386) with Debian's g++-i686-linux-gnu; the
# tests run under qemu-i386.
set(KESTRAWN_TARGET_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRAWN_MACHINE_NAME "32-bit x86")
set(KESTRAWN_DEBIAN_ARCH i386)
set(KESTRAWN_QEMU qemu-i386)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection -fcf-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
