# Hardening, added to whatever flags the builder passes (CXXFLAGS, LDFLAGS,
# CMAKE_CXX_FLAGS), never in their place, so that a distribution's own flags
# survive: fortified C library calls, a stack protector, full RELRO, and the
# extras that only some machines have, which each toolchain file names in
# KESTRAWN_MACHINE_HARDENING_FLAGS. A native build has no toolchain file: its
# extras are looked up here by processor.
option(KESTRAWN_HARDENING
       "Harden the programs: _FORTIFY_SOURCE, stack protector, full RELRO and the machine's own protections" OFF)
if(NOT KESTRAWN_HARDENING)
    return()
endif()

if(NOT DEFINED KESTRAWN_MACHINE_HARDENING_FLAGS AND NOT CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
        set(KESTRAWN_MACHINE_HARDENING_FLAGS -fstack-clash-protection -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(KESTRAWN_MACHINE_HARDENING_FLAGS -fstack-clash-protection -mbranch-protection=standard)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(s390x|ppc64le)$")
        set(KESTRAWN_MACHINE_HARDENING_FLAGS -fstack-clash-protection)
    endif()
endif()

# A toolchain file may name the extras as one string or as a list.
string(REPLACE ";" " " machine_flags "${KESTRAWN_MACHINE_HARDENING_FLAGS}")
separate_arguments(machine_flags UNIX_COMMAND "${machine_flags}")
set(hardening_flags -fstack-protector-strong ${machine_flags})
# A builder that chose its own level of fortification (Debian's CPPFLAGS
# carry -D_FORTIFY_SOURCE=2, others =3) keeps it: a second definition would
# only be a redefinition warning, or a silent downgrade.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "_FORTIFY_SOURCE")
    list(PREPEND hardening_flags -D_FORTIFY_SOURCE=2)
endif()
foreach(flag IN LISTS hardening_flags)
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${flag}>")
endforeach()
add_link_options(-Wl,-z,relro -Wl,-z,now)
