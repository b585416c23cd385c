# The generators are compiled straight into the test, which writes the content
# into a temporary folder and checks it.
target_sources(test_content_audio PRIVATE
  ${CMAKE_SOURCE_DIR}/tools/datagen/audio_content.cpp
  ${CMAKE_SOURCE_DIR}/tools/datagen/form_content.cpp)
target_include_directories(test_content_audio PRIVATE ${CMAKE_SOURCE_DIR}/tools/datagen)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(test_content_audio PRIVATE PkgConfig::FREETYPE)
