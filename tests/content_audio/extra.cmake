# The generators are compiled straight into the test, which writes the content
# into a temporary folder and checks it.
target_sources(test_content_audio PRIVATE ${CMAKE_SOURCE_DIR}/tools/datagen/audio_content.cpp)
target_include_directories(test_content_audio PRIVATE ${CMAKE_SOURCE_DIR}/tools/datagen)
