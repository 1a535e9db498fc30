# Installing and packaging: the Debian package (cpack -G DEB in the package
# preset's build, or a cross preset's), the RPM (cpack -G RPM in the same
# builds, for x86_64 and each machine whose toolchain file names an RPM
# architecture), the Windows zip (cpack -G
# ZIP in the windows preset's) and the Windows installer (the msi target
# there). All are reproducible: every date in them is SOURCE_DATE_EPOCH,
# which a distribution sets for its builds and which otherwise is the date of
# CHANGELOG's newest entry (scripts/source_date_epoch.cmake); the packages get
# a SHA256SUMS beside them.

if(WIN32)
    # The zip a Windows player unpacks: the game, its licence and how to
    # play, as text files with the CR LF line ends Notepad expects.
    configure_file(${PROJECT_SOURCE_DIR}/doc/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
                   NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    # The installer's README.txt has a text of its own: it is started from
    # the Start menu and removed under the installed apps, not by deleting
    # its folder.
    configure_file(${PROJECT_SOURCE_DIR}/doc/README-installer.txt ${PROJECT_BINARY_DIR}/installer/README.txt @ONLY
                   NEWLINE_STYLE CRLF)
    install(TARGETS kestrawn RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
else()
    # Debian's layout for games: the program in games/, its manual page in
    # section 6, and the changelog and copyright beside the other documents,
    # all compressed as Debian compresses them.
    # The manual page's version, date and NAME line are the project's:
    # project(), CHANGELOG's newest entry and KESTRAWN_SUMMARY.
    configure_file(${PROJECT_SOURCE_DIR}/doc/kestrawn.6.in ${PROJECT_BINARY_DIR}/kestrawn.6 @ONLY)
    set(manual_page ${PROJECT_BINARY_DIR}/kestrawn.6.gz)
    set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
    add_custom_command(
        OUTPUT ${manual_page}
        COMMAND gzip -9n < ${PROJECT_BINARY_DIR}/kestrawn.6 > ${manual_page}
        DEPENDS ${PROJECT_BINARY_DIR}/kestrawn.6
        COMMENT "Compressing the manual page")
    add_custom_command(
        OUTPUT ${changelog}
        COMMAND gzip -9n < ${PROJECT_SOURCE_DIR}/CHANGELOG > ${changelog}
        DEPENDS CHANGELOG
        COMMENT "Compressing the changelog")
    add_custom_target(compressed_documents ALL DEPENDS ${manual_page} ${changelog})
    # The RPM's %changelog, made from CHANGELOG too.
    set(rpm_changelog ${PROJECT_BINARY_DIR}/rpm-changelog)
    set(KESTRAWN_RPM_RELEASE 1)
    add_custom_command(
        OUTPUT ${rpm_changelog}
        COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG -DOUTPUT=${rpm_changelog}
                -DRELEASE=${KESTRAWN_RPM_RELEASE} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/rpm_changelog.cmake
        DEPENDS CHANGELOG cmake/scripts/rpm_changelog.cmake
        COMMENT "Writing the RPM's changelog"
        VERBATIM)
    add_custom_target(rpm_changelog ALL DEPENDS ${rpm_changelog})
    install(TARGETS kestrawn RUNTIME DESTINATION games)
    install(FILES ${manual_page} DESTINATION share/man/man6)
    if(KESTRAWN_DESKTOP_FILES)
        install(TARGETS play_in_terminal RUNTIME DESTINATION libexec/kestrawn)
        # The menu entry names the launcher and the game by their installed
        # paths, known only when installing (cpack installs under /usr), and
        # says the project's summary as its tooltip. Its
        # mode is 0644, as every installed file's is, whatever its source's
        # (group-writable in a tree from a forge's tarball).
        install(CODE "
            set(KESTRAWN_APP_ID ${KESTRAWN_APP_ID})
            set(KESTRAWN_SUMMARY [[${KESTRAWN_SUMMARY}]])
            set(KESTRAWN_LAUNCHER \${CMAKE_INSTALL_PREFIX}/libexec/kestrawn/play-in-terminal)
            set(KESTRAWN_GAME \${CMAKE_INSTALL_PREFIX}/games/kestrawn)
            configure_file(${PROJECT_SOURCE_DIR}/data/kestrawn.desktop.in
                           \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${KESTRAWN_APP_ID}.desktop @ONLY
                           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
            message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/${KESTRAWN_APP_ID}.desktop\")")
        install(FILES ${PROJECT_BINARY_DIR}/${KESTRAWN_APP_ID}.metainfo.xml DESTINATION share/metainfo)
        install(FILES data/kestrawn.svg DESTINATION share/icons/hicolor/scalable/apps RENAME ${KESTRAWN_APP_ID}.svg)
        foreach(png IN LISTS KESTRAWN_ICON_PNGS)
            cmake_path(GET png PARENT_PATH size_dir)
            cmake_path(GET size_dir FILENAME size)
            install(FILES ${png} DESTINATION share/icons/hicolor/${size}/apps RENAME ${KESTRAWN_APP_ID}.png)
        endforeach()
    endif()
    install(FILES README.md doc/copyright ${changelog} DESTINATION share/doc/kestrawn)
    # The pictures the README shows, where its links look for them.
    install(FILES doc/kestrawn-played.png doc/kestrawn-web.png DESTINATION share/doc/kestrawn/doc)
    # Only a build that links the C library dynamically makes a Debian
    # package: a static one would miss the C library's security updates.
    if(KESTRAWN_STATIC_LINK)
        set(CPACK_GENERATOR TGZ)
    else()
        set(CPACK_GENERATOR DEB)
    endif()
endif()

set(CPACK_PACKAGE_NAME kestrawn)
set(CPACK_PACKAGE_VENDOR "${KESTRAWN_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${KESTRAWN_AUTHORS} <developers@kestrawn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KESTRAWN_SUMMARY}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(NOT WIN32)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest (cpack
# writes each blank line as Debian's " .").
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${KESTRAWN_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The RPM (cpack -G RPM), for the machines that Fedora and its relatives
# build for: this one, or the one a cross toolchain file names.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE ${KESTRAWN_RPM_RELEASE})
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Amusements/Games")
set(CPACK_RPM_PACKAGE_SUMMARY "${KESTRAWN_SUMMARY}")
# rpm would expand a % in the text as a macro.
string(REPLACE "%" "%%" rpm_description "${KESTRAWN_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${rpm_description}")
set(CPACK_RPM_CHANGELOG_FILE ${rpm_changelog})
# Its files stay where they are installed: a relocated game would name a
# launcher and a game in its menu entry that are not there.
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_PACKAGE_RELOCATABLE OFF)
# It owns its own files and directories, not the system's that it installs
# into: those belong to the system's own packages.
set(rpm_system_directories /usr/games /usr/libexec /usr/share/applications /usr/share/icons /usr/share/icons/hicolor
                           /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps /usr/share/man
                           /usr/share/man/man6 /usr/share/metainfo)
foreach(png IN LISTS KESTRAWN_ICON_PNGS)
    cmake_path(GET png PARENT_PATH size_dir)
    cmake_path(GET size_dir FILENAME size)
    list(APPEND rpm_system_directories /usr/share/icons/hicolor/${size} /usr/share/icons/hicolor/${size}/apps)
endforeach()
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${rpm_system_directories})
if(KESTRAWN_DESKTOP_FILES)
    # The icon theme's directories belong to its package, which is not on
    # every system: it is required, so that they have an owner.
    set(CPACK_RPM_PACKAGE_REQUIRES hicolor-icon-theme)
endif()
# The files are packed as cpack installed and stripped them, the same as the
# Debian package's: rpmbuild's own stripping would take this machine's strip
# to another machine's programs. Each is dated SOURCE_DATE_EPOCH, as in the
# Debian package: rpm's clamp (below) only brings later dates down to it,
# so a file older than CHANGELOG's newest entry would keep its own date,
# one in a clone and another in the source tarball.
set(CPACK_RPM_SPEC_INSTALL_POST "find %{buildroot} -exec touch --no-dereference --date=@$SOURCE_DATE_EPOCH {} +")
# The packager is the project, as the Debian package's maintainer is. It is
# reproducible: no build machine's name, the build time and every file's
# date SOURCE_DATE_EPOCH (cpack_options), and no links under
# /usr/lib/.build-id, which another package's could collide with.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost localhost
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none")

# The packages' file dates are settled when cpack runs (cpack_options.cmake).
configure_file(${PROJECT_SOURCE_DIR}/cmake/scripts/cpack_options.cmake.in ${PROJECT_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_options.cmake)
# What the filesystem a package is built on would otherwise decide is settled
# (settle_packages.cmake), before the checksums are written.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/scripts/settle_packages.cmake
                             ${PROJECT_SOURCE_DIR}/cmake/scripts/write_checksums.cmake)

if(WIN32 AND KESTRAWN_DESKTOP_FILES)
    # The installer: cmake --build --preset windows --target msi.
    find_program(WIXL wixl)
    # Fixed for a version, so that a build of it is always the same file.
    string(UUID KESTRAWN_MSI_PRODUCT_CODE NAMESPACE 8d1f4b43-5c1e-4f7a-9a55-2b7e0c6d3a91
           NAME "product ${PROJECT_VERSION}" TYPE SHA1 UPPER)
    string(UUID KESTRAWN_MSI_PACKAGE_CODE NAMESPACE 8d1f4b43-5c1e-4f7a-9a55-2b7e0c6d3a91
           NAME "package ${PROJECT_VERSION}" TYPE SHA1 UPPER)
    set(msi_source ${PROJECT_BINARY_DIR}/kestrawn.wxs)
    set(msi ${PROJECT_BINARY_DIR}/kestrawn-${PROJECT_VERSION}-win64.msi)
    configure_file(${PROJECT_SOURCE_DIR}/data/kestrawn.wxs.in ${msi_source} @ONLY)
    find_program(MSIBUILD msibuild)
    find_program(FAKETIME faketime)
    if(WIXL AND MSIBUILD AND FAKETIME)
        add_custom_command(
            OUTPUT ${msi}
            COMMAND ${CMAKE_COMMAND} -DWIXL=${WIXL} -DSTRIP=${CMAKE_STRIP} -DGAME=$<TARGET_FILE:kestrawn> -DMSIBUILD=${MSIBUILD} -DFAKETIME=${FAKETIME}
                    -DSOURCE=${msi_source} -DOUTPUT=${msi} -DVERSION=${PROJECT_VERSION}
                    "-DFILES=${KESTRAWN_ICON_ICO}|${PROJECT_BINARY_DIR}/installer/README.txt|${PROJECT_BINARY_DIR}/LICENSE.txt"
                    -DPACKAGE_CODE=${KESTRAWN_MSI_PACKAGE_CODE} -DAUTHORS=${KESTRAWN_AUTHORS}
                    -DKESTRAWN_CHANGELOG_EPOCH=${KESTRAWN_CHANGELOG_EPOCH} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/make_msi.cmake
            WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
            DEPENDS kestrawn ${msi_source} ${KESTRAWN_ICON_ICO} ${PROJECT_BINARY_DIR}/installer/README.txt
                    ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_SOURCE_DIR}/cmake/scripts/make_msi.cmake
            COMMENT "Making the Windows installer"
            VERBATIM)
        add_custom_target(msi DEPENDS ${msi})
        add_dependencies(msi icons)
    else()
        add_custom_target(msi COMMAND ${CMAKE_COMMAND} -E echo
                          "wixl, msibuild and faketime make the installer (Debian: apt-get install wixl msitools faketime)"
                          COMMAND ${CMAKE_COMMAND} -E false)
    endif()
endif()

include(CPack)
