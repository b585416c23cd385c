# The installed game and the Debian package (install_test.cpp, play_installed.sh).
target_compile_definitions(test_install PRIVATE
  PLIMBO_BUILD_DIR="${CMAKE_BINARY_DIR}"
  PLIMBO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  PLIMBO_VERSION="${PROJECT_VERSION}"
  PLIMBO_BUILD_TYPE="${CMAKE_BUILD_TYPE}"
  PLIMBO_SIM="$<TARGET_FILE:plimbo-sim>")
add_dependencies(test_install plimbo-sim)
if(TARGET plimbo3d AND TARGET install_data)
  add_dependencies(test_install plimbo3d install_data)
  target_compile_definitions(test_install PRIVATE PLIMBO_DESKTOP_GAME="$<TARGET_FILE:plimbo3d>")
endif()
if(PLIMBO_SANITIZE OR PLIMBO_TSAN)
  target_compile_definitions(test_install PRIVATE PLIMBO_SANITIZED_BUILD=1)
endif()
if(TARGET install_data)
  add_dependencies(test_install install_data)
endif()
if(SDL2_FOUND)
  target_link_libraries(test_install PRIVATE PkgConfig::SDL2)
  target_compile_definitions(test_install PRIVATE PLIMBO_HAVE_SDL=1)
endif()
add_dependencies(test_install game_data)
