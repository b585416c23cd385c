# The real window: the desktop game under a virtual X display (smoke.sh).
add_dependencies(test_smoke game_data plimbo-sim)
target_compile_definitions(test_smoke PRIVATE PLIMBO_SIM="$<TARGET_FILE:plimbo-sim>")
if(TARGET plimbo3d)
  add_dependencies(test_smoke plimbo3d)
  target_compile_definitions(test_smoke PRIVATE PLIMBO_DESKTOP_GAME="$<TARGET_FILE:plimbo3d>")
endif()

# The shell on the desktop backend with SDL's dummy drivers: no display needed.
if(TARGET plimbo_desktop)
  add_executable(test_desktop ${CMAKE_CURRENT_LIST_DIR}/desktop/desktop_test.cpp)
  target_compile_options(test_desktop PRIVATE ${PLIMBO_WARNINGS})
  target_include_directories(test_desktop PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(test_desktop PRIVATE PLIMBO_GAME_DIR="${PLIMBO_GAME_DIR}")
  target_link_libraries(test_desktop PRIVATE "$<LINK_GROUP:RESCAN,${PLIMBO_CORE_CSV},plimbo_desktop>"
                        GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(test_desktop game_data)
  gtest_discover_tests(test_desktop DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS desktop ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()
