# Builds the game as WebAssembly, for the page in web/, with Debian's
# emscripten (whose own toolchain file does the work).
set(KESTRAWN_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${KESTRAWN_EMSCRIPTEN_TOOLCHAIN})
    message(FATAL_ERROR "${KESTRAWN_EMSCRIPTEN_TOOLCHAIN} is missing (Debian: apt-get install emscripten)")
endif()
include(${KESTRAWN_EMSCRIPTEN_TOOLCHAIN})

# emscripten's linker runs node scripts that need Debian's node modules; a
# node that is not Debian's finds them only through NODE_PATH. Set for the
# configure step's own runs, and for every link.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
