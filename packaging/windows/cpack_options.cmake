# Per generator: the installer is named plimbo3d-VERSION-setup.exe, the zip
# holds one folder named after the game.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "plimbo3d-${CPACK_PACKAGE_VERSION}-setup")
endif()
