# Installs Kvikkari the way Debian installs its games (debian/ packs the
# result; `cmake --install` gives the same tree under any prefix):
#   games/kvikkari                      launcher: prepares the play folder, starts the game there
#   libexec/kvikkari/kvikkari           the game; it needs the play folder as its working directory
#   libexec/kvikkari/kvikkari.sh        the play-folder rules the launcher runs
#   share/games/kvikkari/               the first high-score table and the tune
#   share/man/man6/kvikkari.6
#   share/applications/io.github.kvikkari.Kvikkari.desktop
#   share/metainfo/io.github.kvikkari.Kvikkari.metainfo.xml
#   share/icons/hicolor/NxN/apps/io.github.kvikkari.Kvikkari.png
include(GNUInstallDirs)

# The id names the desktop entry, the icon and the AppStream component alike:
# software centres and desktops match them by that name.
set(KVIKKARI_APP_ID io.github.kvikkari.Kvikkari)
# The program tells the same id to the desktop (the window's desktop file)
# and to the sound server (the tune's stream, shown by the mixer).
target_compile_definitions(kvikkari_app PRIVATE KVIKKARI_APP_ID="${KVIKKARI_APP_ID}")
target_compile_definitions(kvikkari_music PRIVATE KVIKKARI_APP_ID="${KVIKKARI_APP_ID}")
# GNUInstallDirs knows no place for games; Debian's is /usr/games (on every
# player's PATH), and /usr/local/games for a local build.
set(KVIKKARI_INSTALL_GAMESDIR games CACHE STRING "Where the game's command goes, relative to the prefix")
set(KVIKKARI_INSTALL_GAMEDATADIR ${CMAKE_INSTALL_DATADIR}/games/kvikkari
    CACHE STRING "Where the game's shipped files go, relative to the prefix")

set(kvikkari_assets ${PROJECT_SOURCE_DIR}/assets)

install(TARGETS kvikkari RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvikkari)

# The play-folder rules stay in scripts/kvikkari.sh, installed beside the
# game; the launcher on the PATH finds both from where it lies itself, so
# the same files work under any prefix and when unpacked anywhere.
foreach(dir CMAKE_INSTALL_LIBEXECDIR CMAKE_INSTALL_DATADIR CMAKE_INSTALL_MANDIR
        KVIKKARI_INSTALL_GAMESDIR KVIKKARI_INSTALL_GAMEDATADIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(FATAL_ERROR "${dir} must be relative to the prefix")
    endif()
endforeach()
file(RELATIVE_PATH KVIKKARI_BIN_TO_PREFIX /prefix/${KVIKKARI_INSTALL_GAMESDIR} /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kvikkari-launcher.in
               ${CMAKE_CURRENT_BINARY_DIR}/kvikkari-launcher/kvikkari @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/kvikkari-launcher/kvikkari
        DESTINATION ${KVIKKARI_INSTALL_GAMESDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/kvikkari.sh
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvikkari)

# The first high-score table and the tune, copied into each play folder.
install(FILES ${kvikkari_assets}/Parhaat.txt ${kvikkari_assets}/Musa.mid
        DESTINATION ${KVIKKARI_INSTALL_GAMEDATADIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/kvikkari.6.in ${CMAKE_CURRENT_BINARY_DIR}/kvikkari.6 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kvikkari.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${KVIKKARI_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${KVIKKARI_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size 48 128 256)
    install(FILES ${kvikkari_assets}/icons/kvikkari-${size}.png RENAME ${KVIKKARI_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
