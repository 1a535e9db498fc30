# Shared by the toolchain files for Debian's cross compilers: set
# KESTRAWN_TARGET_TRIPLE (the compiler is Debian's g++-TRIPLE),
# CMAKE_SYSTEM_PROCESSOR, KESTRAWN_MACHINE_NAME (what the test command calls
# the machine), KESTRAWN_DEBIAN_ARCH, KESTRAWN_QEMU (the qemu-user program
# that runs its tests), KESTRAWN_MACHINE_HARDENING_FLAGS and, for a machine
# that gets an RPM, KESTRAWN_RPM_ARCH (RPM's name for it), then include this.
# Such a file and the presets linux-DEBIAN_ARCH make a machine: the test
# command's leg cross-DEBIAN_ARCH, the release's packages for it and the
# packages its legs need all follow from them (tools/facts machines).
# The tests run under qemu-user, which finds the target's C library in the
# cross compiler's own tree.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KESTRAWN_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRAWN_TARGET_TRIPLE}-g++)

set(KESTRAWN_SYSROOT /usr/${KESTRAWN_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${KESTRAWN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAWN_QEMU} -L ${KESTRAWN_SYSROOT})
# The Debian package is for that machine (its dependencies: cpack_options).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTRAWN_DEBIAN_ARCH})
# And so is the RPM, where it has one.
if(DEFINED KESTRAWN_RPM_ARCH)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${KESTRAWN_RPM_ARCH})
endif()
