# What a desktop needs to offer the game to a player who never opens a
# terminal: its icon, drawn in data/kestrawn.svg and rendered at build time,
# and on Linux the menu entry and the AppStream metainfo; on Windows the
# icon goes into the executable.
#
#   KESTRAWN_ICON_PNGS     the icon rendered at each size, for the install
#   KESTRAWN_ICON_ICO      (Windows) the icon group for the executable

set(KESTRAWN_APP_ID invalid.kestrawn.Kestrawn)

find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert renders the icon (Debian: apt-get install librsvg2-bin); "
                        "or configure with -DKESTRAWN_DESKTOP_FILES=OFF")
endif()

set(icon_source ${PROJECT_SOURCE_DIR}/data/kestrawn.svg)
set(icon_dir ${PROJECT_BINARY_DIR}/icons)
if(WIN32)
    set(icon_sizes 16 32 48 256)
else()
    set(icon_sizes 16 24 32 48 64 128 256)
endif()
set(KESTRAWN_ICON_PNGS "")
foreach(size IN LISTS icon_sizes)
    set(png ${icon_dir}/${size}x${size}/kestrawn.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${icon_source}
        DEPENDS ${icon_source}
        COMMENT "Rendering the ${size} pixel icon"
        VERBATIM)
    list(APPEND KESTRAWN_ICON_PNGS ${png})
endforeach()

if(WIN32)
    find_program(ICOTOOL icotool)
    if(NOT ICOTOOL)
        message(FATAL_ERROR "icotool makes the Windows icon (Debian: apt-get install icoutils); "
                            "or configure with -DKESTRAWN_DESKTOP_FILES=OFF")
    endif()
    # 16, 32 and 48 pixels as bitmaps, 256 as PNG, as Windows' own are.
    set(KESTRAWN_ICON_ICO ${PROJECT_BINARY_DIR}/kestrawn.ico)
    list(GET KESTRAWN_ICON_PNGS 3 largest)
    list(SUBLIST KESTRAWN_ICON_PNGS 0 3 smaller)
    add_custom_command(
        OUTPUT ${KESTRAWN_ICON_ICO}
        COMMAND ${ICOTOOL} --create --output=${KESTRAWN_ICON_ICO} ${smaller} --raw=${largest}
        DEPENDS ${KESTRAWN_ICON_PNGS}
        COMMENT "Making the Windows icon"
        VERBATIM)
    add_custom_target(icons ALL DEPENDS ${KESTRAWN_ICON_ICO})
else()
    add_custom_target(icons ALL DEPENDS ${KESTRAWN_ICON_PNGS})

    # The summary and description as XML: each paragraph of the description
    # a <p>, its lines indented within it.
    foreach(name IN ITEMS KESTRAWN_SUMMARY KESTRAWN_DESCRIPTION)
        set(text "${${name}}")
        string(REPLACE "&" "&amp;" text "${text}")
        string(REPLACE "<" "&lt;" text "${text}")
        string(REPLACE ">" "&gt;" text "${text}")
        set(${name}_XML "${text}")
    endforeach()
    string(REPLACE "\n" "\n      " paragraphs "${KESTRAWN_DESCRIPTION_XML}")
    string(REPLACE "\n      \n      " "\n    </p>\n    <p>\n      " paragraphs "${paragraphs}")
    set(KESTRAWN_DESCRIPTION_XML "    <p>\n      ${paragraphs}\n    </p>")
    configure_file(${PROJECT_SOURCE_DIR}/data/kestrawn.metainfo.xml.in
                   ${PROJECT_BINARY_DIR}/${KESTRAWN_APP_ID}.metainfo.xml @ONLY)
endif()
