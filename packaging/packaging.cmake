# Installing the game the desktop way, and the Debian package made from it:
#   bin/plimbo3d, the game data in share/plimbo3d/ (found from the program's
#   own path), the desktop entry, icons, metainfo, the manual page and the
#   copyright notes. plimbo-sim and plimbo-inspect stay in the build tree.
if(NOT TARGET plimbo3d OR NOT TARGET plimbo-datagen)
  return()
endif()
include(GNUInstallDirs)
# Folders the install makes get the usual modes whatever the umask; the file
# times and owners in the package come from cpack (root, and
# SOURCE_DATE_EPOCH, which scripts/package.sh sets from the last commit).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The installed data is written afresh into a folder of its own, so nothing a
# player left in build/game/ (settings, saves, the log) is ever shipped.
set(PLIMBO_INSTALL_DATA ${CMAKE_BINARY_DIR}/install-data)
set(PLIMBO_INSTALL_ICONS ${CMAKE_BINARY_DIR}/install-icons)
set(PLIMBO_INSTALL_STAMP ${CMAKE_BINARY_DIR}/install_data.stamp)
add_custom_command(
  OUTPUT ${PLIMBO_INSTALL_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PLIMBO_INSTALL_DATA} ${PLIMBO_INSTALL_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLIMBO_INSTALL_DATA} ${PLIMBO_INSTALL_ICONS}
  COMMAND plimbo-datagen ${PLIMBO_INSTALL_DATA}/ --icons ${PLIMBO_INSTALL_ICONS}/
  COMMAND ${CMAKE_COMMAND} -E touch ${PLIMBO_INSTALL_STAMP}
  DEPENDS plimbo-datagen
  COMMENT "Writing the game data and icons to install"
  VERBATIM)
add_custom_target(install_data ALL DEPENDS ${PLIMBO_INSTALL_STAMP})

install(TARGETS plimbo3d RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PLIMBO_INSTALL_DATA}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/plimbo3d)
install(DIRECTORY ${PLIMBO_INSTALL_ICONS}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/plimbo3d.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/plimbo3d.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/plimbo3d.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_LIST_DIR}/changelog
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plimbo3d)

# ---- the Debian package (scripts/package.sh runs cpack -G DEB) ---------------
set(PLIMBO_MAINTAINER "The Plimbo 3D developers <plimbo3d@example.org>" CACHE STRING
    "The Debian package's maintainer")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plimbo3d)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Plimbo 3D developers")
set(CPACK_PACKAGE_CONTACT ${PLIMBO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D maze chase: eat every ball while three ghosts hunt you")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PLIMBO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis line comes from the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Steer Plimbo, a round yellow fellow, through a maze seen from behind and
above. Eat every small ball to win the stage; eat a big ball and for a
while the three ghosts turn edible; catch the fruit that wanders the maze
for bonus points.
.
Everything on screen is drawn by the game itself with a fixed-point
software 3D renderer for a 240 x 320 handheld screen, shown at any whole
scale in a window or full screen. A game in progress can be saved on the
way out and is resumed at the next start.")
# In the package the program goes to /usr/games, as Debian keeps games, and
# the manual page and the changelog go in compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake)
set(CPACK_PLIMBO_STRIP ${CMAKE_STRIP})
include(CPack)
