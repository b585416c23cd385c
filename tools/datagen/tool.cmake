# plimbo-datagen writes the game's data files into ${PLIMBO_GAME_DIR}; the
# game_data target runs it whenever the generator changes.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(DATAGEN_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(DATAGEN_PNG REQUIRED IMPORTED_TARGET libpng)

add_executable(plimbo-datagen ${PLIMBO_TOOL_SOURCES})
target_compile_options(plimbo-datagen PRIVATE ${PLIMBO_WARNINGS})
target_include_directories(plimbo-datagen PRIVATE ${CMAKE_SOURCE_DIR}/tools/datagen ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(plimbo-datagen PRIVATE PkgConfig::FREETYPE PkgConfig::DATAGEN_JPEG PkgConfig::DATAGEN_PNG)
# The sound and form generators live in their own files; call them only
# once they exist.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/datagen/audio_content.cpp)
  target_compile_definitions(plimbo-datagen PRIVATE PLIMBO_HAVE_AUDIO_CONTENT=1)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/datagen/form_content.cpp)
  target_compile_definitions(plimbo-datagen PRIVATE PLIMBO_HAVE_FORM_CONTENT=1)
endif()

set(PLIMBO_DATA_STAMP ${CMAKE_BINARY_DIR}/game_data.stamp)
add_custom_command(
  OUTPUT ${PLIMBO_DATA_STAMP}
  COMMAND plimbo-datagen ${PLIMBO_GAME_DIR}/
  COMMAND ${CMAKE_COMMAND} -E touch ${PLIMBO_DATA_STAMP}
  DEPENDS plimbo-datagen
  COMMENT "Writing the game data into ${PLIMBO_GAME_DIR}"
  VERBATIM)
add_custom_target(game_data ALL DEPENDS ${PLIMBO_DATA_STAMP})
if(TARGET plimbo3d)
  add_dependencies(plimbo3d game_data)
endif()
