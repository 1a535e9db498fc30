# Builds the game as WebAssembly, for the page in web/, with Debian's
# emscripten (whose own toolchain file does the work).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# emscripten's linker runs node scripts that need Debian's node modules; a
# node that is not Debian's finds them only through NODE_PATH. Set for the
# configure step's own runs, and for every link.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
