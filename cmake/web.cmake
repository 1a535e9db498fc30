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

# xterm.js and esbuild, which bundles the page's modules, at the versions
# web/package-lock.json pins, installed into the build tree rather than
# beside the page's sources.
find_program(NPM npm)
if(NOT NPM)
    message(FATAL_ERROR "npm installs xterm.js and esbuild for the page (Debian: apt-get install npm)")
endif()
set(KESTRAWN_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    CACHE FILEPATH "The page's monospaced font, cut down for the site (Debian: fonts-dejavu-core)")
set(KESTRAWN_WEB_FONT_LICENCE /usr/share/doc/fonts-dejavu-core/copyright
    CACHE FILEPATH "The licence of KESTRAWN_WEB_FONT")
foreach(file IN ITEMS ${KESTRAWN_WEB_FONT} ${KESTRAWN_WEB_FONT_LICENCE})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing (Debian: apt-get install fonts-dejavu-core)")
    endif()
endforeach()

set(npm_dir ${PROJECT_BINARY_DIR}/npm)
set(xterm_dir ${npm_dir}/node_modules/@xterm/xterm)
set(esbuild ${npm_dir}/node_modules/.bin/esbuild)
set(xterm_files ${xterm_dir}/lib/xterm.mjs ${xterm_dir}/css/xterm.css ${xterm_dir}/LICENSE ${esbuild})
add_custom_command(
    OUTPUT ${xterm_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
            ${PROJECT_SOURCE_DIR}/web/.npmrc ${npm_dir}
    COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${xterm_files}
    WORKING_DIRECTORY ${npm_dir}
    DEPENDS web/package.json web/package-lock.json web/.npmrc
    COMMENT "Installing xterm.js and esbuild as web/package-lock.json pins them"
    VERBATIM)

# The page's font, cut down to what the story and ordinary typing need: the
# characters of Windows-1252 (Latin-1 and its additions, the euro sign
# among them), general punctuation, box drawing (the page's "a new game"
# rule) and every character of the story. The browser takes the system's
# monospace font for anything else. The font's hinting is left out: phones
# never use it, and it would double the size.
find_program(PYFTSUBSET pyftsubset)
if(NOT PYFTSUBSET)
    message(FATAL_ERROR "pyftsubset cuts the page's font down (Debian: apt-get install fonttools python3-brotli)")
endif()
# It writes WOFF2 through the brotli module of the Python it runs in.
file(STRINGS ${PYFTSUBSET} pyftsubset_python LIMIT_COUNT 1 REGEX "^#!")
string(REGEX REPLACE "^#! *" "" pyftsubset_python "${pyftsubset_python}")
separate_arguments(pyftsubset_python UNIX_COMMAND "${pyftsubset_python}")
execute_process(COMMAND ${pyftsubset_python} -c "import brotli" RESULT_VARIABLE no_brotli OUTPUT_QUIET ERROR_QUIET)
if(no_brotli)
    message(FATAL_ERROR "pyftsubset needs Python's brotli to write WOFF2 (Debian: apt-get install python3-brotli)")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(parts ${PROJECT_BINARY_DIR}/site-parts)
set(font_name DejaVuSansMono.woff2)
set(font_characters
    U+0020-007E U+00A0-00FF U+0152-0153 U+0160-0161 U+0178 U+017D-017E U+0192 U+02C6 U+02DC U+2000-206F
    U+20AC U+2122 U+2500-257F)
list(JOIN font_characters "," font_unicodes)
add_custom_command(
    OUTPUT ${parts}/${font_name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${parts}
    COMMAND ${Python3_EXECUTABLE} cmake/scripts/story_text.py game/script.hpp ${parts}/story.txt
    COMMAND ${PYFTSUBSET} ${KESTRAWN_WEB_FONT} --unicodes=${font_unicodes} --text-file=${parts}/story.txt
            --no-hinting --drop-tables+=FFTM --flavor=woff2 --output-file=${parts}/${font_name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS ${KESTRAWN_WEB_FONT} game/script.hpp cmake/scripts/story_text.py
    COMMENT "Cutting the page's font down to the story's characters"
    VERBATIM)

# The installed page's icons, drawn from the game's: 192 and 512 pixels on
# a clear ground, and one that a phone may crop to its own shape (a circle,
# a rounded square), drawn on the page's background with the whole bomb,
# fuse and spark within the middle 80 % (the circle that every such shape
# keeps): the drawing's smallest enclosing circle is 144 of its 256 units
# across the radius, about (147, 118), so it is drawn 348 pixels wide with
# that point at the middle. The one an iPhone puts on its home screen
# (index.html's apple-touch-icon) is 180 pixels, opaque, since iOS fills
# a clear ground with black, and drawn as the cropped one is, at 180/512
# of its size: 122 pixels wide, that point at (90, 90) to half a pixel,
# within the same circle, inside the rounded square that iOS cuts. A
# browser fetches one at a first visit, to offer the installing: each is
# cut to a palette of 256 colours, which its flat colours and their edges
# fit, and compressed again.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert draws the installed page's icons (Debian: apt-get install librsvg2-bin)")
endif()
find_program(PNGQUANT pngquant)
find_program(ZOPFLIPNG zopflipng)
if(NOT PNGQUANT OR NOT ZOPFLIPNG)
    message(FATAL_ERROR "pngquant and zopflipng make the installed page's icons small "
                        "(Debian: apt-get install pngquant zopfli)")
endif()
set(KESTRAWN_WEB_BACKGROUND "#101418")
set(icon_192 --width 192 --height 192)
set(icon_512 --width 512 --height 512)
set(icon_maskable_512 --page-width 512 --page-height 512 --left 56 --top 96 --width 348 --height 348
    --background-color ${KESTRAWN_WEB_BACKGROUND})
set(icon_apple_touch_180 --page-width 180 --page-height 180 --left 20 --top 34 --width 122 --height 122
    --background-color ${KESTRAWN_WEB_BACKGROUND})
set(icons "")
foreach(icon IN ITEMS 192 512 maskable_512 apple_touch_180)
    string(REPLACE "_" "-" name "kestrawn-${icon}.png")
    list(JOIN icon_${icon} "," drawing)
    add_custom_command(
        OUTPUT ${parts}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${parts}
        COMMAND ${CMAKE_COMMAND} -DRSVG_CONVERT=${RSVG_CONVERT} -DPNGQUANT=${PNGQUANT} -DZOPFLIPNG=${ZOPFLIPNG}
                -DSVG=${PROJECT_SOURCE_DIR}/data/kestrawn.svg -DOUTPUT=${parts}/${name} -DDRAWING=${drawing}
                -P ${PROJECT_SOURCE_DIR}/cmake/scripts/draw_icon.cmake
        DEPENDS data/kestrawn.svg cmake/scripts/draw_icon.cmake
        COMMENT "Drawing the installed page's icon ${name}"
        VERBATIM)
    list(APPEND icons ${parts}/${name})
endforeach()

# The web app manifest, which lets a browser install the page: the game's
# summary as a JSON string.
string(REPLACE "\\" "\\\\" KESTRAWN_SUMMARY_JSON "${KESTRAWN_SUMMARY}")
string(REPLACE "\"" "\\\"" KESTRAWN_SUMMARY_JSON "${KESTRAWN_SUMMARY_JSON}")
configure_file(web/manifest.webmanifest.in ${parts}/manifest.webmanifest @ONLY)

# The page: its description the game's summary, as an attribute's text, and
# the browser's bars in the dark scheme the installed page's background.
string(REPLACE "&" "&amp;" KESTRAWN_SUMMARY_HTML "${KESTRAWN_SUMMARY}")
string(REPLACE "<" "&lt;" KESTRAWN_SUMMARY_HTML "${KESTRAWN_SUMMARY_HTML}")
string(REPLACE ">" "&gt;" KESTRAWN_SUMMARY_HTML "${KESTRAWN_SUMMARY_HTML}")
string(REPLACE "\"" "&quot;" KESTRAWN_SUMMARY_HTML "${KESTRAWN_SUMMARY_HTML}")
configure_file(web/index.html.in ${parts}/index.html @ONLY)

# The site is made afresh each time, so that nothing stale stays in it, from
# its parts: the page's modules (every page, style and module in web/, so that
# a new module needs no edit here) with what they import, the game's and
# xterm.js's among them, and the module that names the game's release
# (game_release.js); and the site's other files, as it names them. Every file
# of the site but the page, the manifest and the worker is then named by its
# content (build_site.py), and the service worker is written last, with the
# list of what the site has.
set(site ${PROJECT_BINARY_DIR}/site)
file(GLOB page_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.css ${PROJECT_SOURCE_DIR}/web/*.js)
set(worker_source ${PROJECT_SOURCE_DIR}/web/service_worker.js)
list(REMOVE_ITEM page_sources ${worker_source})
set(modules ${parts}/modules)
set(others ${parts}/site)
add_custom_command(
    OUTPUT ${site}/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${modules} ${others}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${modules} ${others}/licences
    COMMAND ${CMAKE_COMMAND} -E copy ${page_sources} ${modules}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrawn> $<TARGET_FILE_DIR:kestrawn>/kestrawn.wasm ${modules}
    COMMAND ${CMAKE_COMMAND} -E copy ${xterm_dir}/lib/xterm.mjs ${xterm_dir}/css/xterm.css ${parts}/${font_name}
            ${modules}
    COMMAND ${Python3_EXECUTABLE} cmake/scripts/game_release.py ${modules}
    COMMAND ${CMAKE_COMMAND} -E copy ${icons} ${parts}/manifest.webmanifest ${parts}/index.html ${others}
    COMMAND ${CMAKE_COMMAND} -E copy data/kestrawn.svg ${others}/kestrawn.svg
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${others}/licences/kestrawn.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${xterm_dir}/LICENSE ${others}/licences/xterm.js.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KESTRAWN_WEB_FONT_LICENCE} ${others}/licences/dejavu-fonts.txt
    COMMAND ${Python3_EXECUTABLE} -B cmake/scripts/build_site.py ${parts} ${site} ${esbuild} ${worker_source}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS kestrawn ${page_sources} ${xterm_files} ${parts}/${font_name} ${icons} ${parts}/manifest.webmanifest
            ${parts}/index.html
            ${KESTRAWN_WEB_FONT_LICENCE} LICENSE data/kestrawn.svg ${worker_source} cmake/scripts/service_worker.py
            cmake/scripts/game_release.py cmake/scripts/build_site.py
    COMMENT "Assembling the site in ${site}"
    VERBATIM)
add_custom_target(site ALL DEPENDS ${site}/index.html)
# What the site takes from elsewhere is made in a target of its own, which
# does not wait for the game: its rules would otherwise be the site's, and
# wait for the game (the site's command depends on it) to be compiled.
add_custom_target(site_parts DEPENDS ${xterm_files} ${parts}/${font_name} ${icons})
add_dependencies(site site_parts)

# The release's zip of the site, in a folder of its name: names sorted, every
# date SOURCE_DATE_EPOCH or else CHANGELOG's, so that it is the same file
# every time.
set(web_zip_name kestrawn-${PROJECT_VERSION}-web)
add_custom_target(web_zip
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/scripts/zip_site.py ${site}
            ${PROJECT_BINARY_DIR}/${web_zip_name}.zip ${web_zip_name} ${KESTRAWN_CHANGELOG_EPOCH}
    DEPENDS site
    COMMENT "Making ${web_zip_name}.zip"
    VERBATIM)
