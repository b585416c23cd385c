# The desktop sound kit check: its own program, since it links the SDL
# backend in place of the headless one. SDL's disk driver stands in for a
# sound card, so it runs anywhere.
if(TARGET plimbo_desktop)
  add_executable(test_audio_sdl ${CMAKE_SOURCE_DIR}/tests/audio/sdl/tone_check.cpp)
  target_compile_options(test_audio_sdl PRIVATE ${PLIMBO_WARNINGS})
  target_compile_definitions(test_audio_sdl PRIVATE PLIMBO_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
  target_include_directories(test_audio_sdl PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(test_audio_sdl PRIVATE "$<LINK_GROUP:RESCAN,plimbo_audio,plimbo_app,plimbo_desktop>"
                        GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(test_audio_sdl DISCOVERY_TIMEOUT 60 PROPERTIES LABELS audio)
endif()
