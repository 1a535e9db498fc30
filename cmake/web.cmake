# The web build: the game as WebAssembly and the page around it, assembled
# into site/, which any static server can serve as it is; and site/ as the
# release's zip (the web_zip target).

# The game's own files, kestrawn.js and kestrawn.wasm. The page starts each
# run itself (INVOKE_RUN=0), as an asynchronous call, so that it learns the
# exit status of a main that has waited for input; every run gets a fresh
# instance of the module, so that nothing of one game is left in the next.
target_link_options(kestrawn PRIVATE
    -sASYNCIFY
    -sINVOKE_RUN=0
    -sMODULARIZE=1
    -sEXPORT_ES6=1
    -sEXPORT_NAME=create_kestrawn
    -sEXPORTED_FUNCTIONS=_main
    -sEXPORTED_RUNTIME_METHODS=ccall
    -sENVIRONMENT=web
    -sFILESYSTEM=0
    -sDYNAMIC_EXECUTION=0
    -sALLOW_MEMORY_GROWTH=1)

# xterm.js, at the version web/package-lock.json pins, installed into the
# build tree rather than beside the page's sources.
find_program(NPM npm)
if(NOT NPM)
    message(FATAL_ERROR "npm installs xterm.js for the page (Debian: apt-get install npm)")
endif()
set(KESTRAWN_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    CACHE FILEPATH "The page's monospaced font, which must have U+2665 (Debian: fonts-dejavu-core)")
set(KESTRAWN_WEB_FONT_LICENCE /usr/share/doc/fonts-dejavu-core/copyright
    CACHE FILEPATH "The licence of KESTRAWN_WEB_FONT")
foreach(file IN ITEMS ${KESTRAWN_WEB_FONT} ${KESTRAWN_WEB_FONT_LICENCE})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing (Debian: apt-get install fonts-dejavu-core)")
    endif()
endforeach()

set(npm_dir ${PROJECT_BINARY_DIR}/npm)
set(xterm_dir ${npm_dir}/node_modules/@xterm/xterm)
set(xterm_files ${xterm_dir}/lib/xterm.mjs ${xterm_dir}/css/xterm.css ${xterm_dir}/LICENSE)
add_custom_command(
    OUTPUT ${xterm_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
            ${PROJECT_SOURCE_DIR}/web/.npmrc ${npm_dir}
    COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${xterm_files}
    WORKING_DIRECTORY ${npm_dir}
    DEPENDS web/package.json web/package-lock.json web/.npmrc
    COMMENT "Installing xterm.js as web/package-lock.json pins it"
    VERBATIM)

# The site is made afresh each time, so that nothing stale stays in it.
set(site ${PROJECT_BINARY_DIR}/site)
# Every page, style and module in web/ goes into the site as it is, so that a
# new module needs no edit here.
file(GLOB page_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css
     ${PROJECT_SOURCE_DIR}/web/*.js)
set(font_name DejaVuSansMono.ttf)
add_custom_command(
    OUTPUT ${site}/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${site}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/licences
    COMMAND ${CMAKE_COMMAND} -E copy ${page_sources} ${site}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrawn> $<TARGET_FILE_DIR:kestrawn>/kestrawn.wasm ${site}
    COMMAND ${CMAKE_COMMAND} -E copy ${xterm_dir}/lib/xterm.mjs ${xterm_dir}/css/xterm.css ${site}
    COMMAND ${CMAKE_COMMAND} -E copy ${KESTRAWN_WEB_FONT} ${site}/${font_name}
    COMMAND ${CMAKE_COMMAND} -E copy data/kestrawn.svg ${site}/kestrawn.svg
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${site}/licences/kestrawn.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${xterm_dir}/LICENSE ${site}/licences/xterm.js.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KESTRAWN_WEB_FONT_LICENCE} ${site}/licences/dejavu-fonts.txt
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS kestrawn ${page_sources} ${xterm_files} ${KESTRAWN_WEB_FONT} ${KESTRAWN_WEB_FONT_LICENCE} LICENSE
            data/kestrawn.svg
    COMMENT "Assembling the site in ${site}"
    VERBATIM)
add_custom_target(site ALL DEPENDS ${site}/index.html)

# The release's zip of the site, in a folder of its name: names sorted, every
# date SOURCE_DATE_EPOCH or else CHANGELOG's, so that it is the same file
# every time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(web_zip_name kestrawn-${PROJECT_VERSION}-web)
add_custom_target(web_zip
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/scripts/zip_site.py ${site}
            ${PROJECT_BINARY_DIR}/${web_zip_name}.zip ${web_zip_name} ${KESTRAWN_CHANGELOG_EPOCH}
    DEPENDS site
    COMMENT "Making ${web_zip_name}.zip"
    VERBATIM)
