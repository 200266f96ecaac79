# Installs Kvikkari like any other Linux game and packs it as a .deb:
#   bin/kvikkari                        launcher: prepares the play folder, starts the game there
#   libexec/kvikkari/kvikkari           the game; it needs the play folder as its working directory
#   libexec/kvikkari/kvikkari.sh        the play-folder rules the launcher runs
#   share/kvikkari/                     the first high-score table and the tune
#   share/applications/kvikkari.desktop
#   share/icons/hicolor/NxN/apps/kvikkari.png
include(GNUInstallDirs)

set(kvikkari_assets ${PROJECT_SOURCE_DIR}/assets)

install(TARGETS kvikkari RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvikkari)

# The play-folder rules stay in scripts/kvikkari.sh, installed beside the
# game; the launcher on the PATH finds both from where it lies itself, so
# the same files work under any prefix (CPack packs for /usr while a build's
# own prefix is usually /usr/local).
foreach(dir BINDIR LIBEXECDIR DATADIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix")
    endif()
endforeach()
file(RELATIVE_PATH KVIKKARI_BIN_TO_PREFIX /prefix/${CMAKE_INSTALL_BINDIR} /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kvikkari-launcher.in
               ${CMAKE_CURRENT_BINARY_DIR}/kvikkari-launcher/kvikkari @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/kvikkari-launcher/kvikkari
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/kvikkari.sh
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvikkari)

# Whatever of the shipped files assets/ holds. The globs are checked again at
# every build, so files added there later are picked up without a manual
# re-run of CMake.
file(GLOB kvikkari_data CONFIGURE_DEPENDS ${kvikkari_assets}/Parhaat.txt ${kvikkari_assets}/Musa.mid)
install(FILES ${kvikkari_data} DESTINATION ${CMAKE_INSTALL_DATADIR}/kvikkari)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/kvikkari.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

file(GLOB kvikkari_icons CONFIGURE_DEPENDS ${kvikkari_assets}/icons/kvikkari-*.png)
foreach(icon IN LISTS kvikkari_icons)
    if(icon MATCHES "/kvikkari-([0-9]+)\\.png$")
        set(size ${CMAKE_MATCH_1})
        install(FILES ${icon} RENAME kvikkari.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endif()
endforeach()

set(kvikkari_missing)
foreach(f Parhaat.txt Musa.mid icons/kvikkari-48.png icons/kvikkari-128.png icons/kvikkari-256.png)
    if(NOT EXISTS ${kvikkari_assets}/${f})
        list(APPEND kvikkari_missing assets/${f})
    endif()
endforeach()
if(kvikkari_missing)
    list(JOIN kvikkari_missing ", " kvikkari_missing)
    message(WARNING "The install and the package will lack ${kvikkari_missing}")
endif()

# cpack and `make install` take what has been built instead of building
# everything first: the package test must not start a build beside the other
# tests, nor fail because some unrelated tool does not compile at the moment.
# `make package` still builds everything before it packs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvikkari)
set(CPACK_PACKAGE_VENDOR "Kvikkari developers")
set(CPACK_PACKAGE_CONTACT "Kvikkari developers <kvikkari@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-player reaction game")
set(CPACK_PACKAGE_DESCRIPTION
    "A small black window shows four buttons; at every tick one of them pops,
and you must press that one, with the mouse or its digit key 1-4, before
the next tick. Every right press scores a point; a wrong press or a missed
turn ends the game, and every turn comes faster than the last. The ten
best results are kept in a high-score table, and a tune plays through
FluidSynth.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps names the Qt 6 and FluidSynth libraries the game links to.
# What it cannot see: Qt's xcb platform plugin, loaded at run time, and the
# sound font music/ loads (/usr/share/sounds/sf2/default-GM.sf2).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, timgm6mb-soundfont")
include(CPack)
