# Cross-compiles for 64-bit little-endian POWER (ppc64el) with Debian's
# g++-powerpc64le-linux-gnu; the tests run under qemu-ppc64le.
set(KESTRAWN_TARGET_TRIPLE powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(KESTRAWN_MACHINE_NAME "64-bit POWER (little-endian)")
set(KESTRAWN_DEBIAN_ARCH ppc64el)
set(KESTRAWN_RPM_ARCH ppc64le)
set(KESTRAWN_QEMU qemu-ppc64le)
set(KESTRAWN_MACHINE_HARDENING_FLAGS "-fstack-clash-protection")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
