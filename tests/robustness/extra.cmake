# The fuzz targets' own code replays the kept findings.
file(GLOB robustness_harness ${CMAKE_SOURCE_DIR}/fuzz/harness/*_targets.cpp)
target_sources(test_robustness PRIVATE ${robustness_harness} ${CMAKE_SOURCE_DIR}/fuzz/harness/fuzz_support.cpp)
target_include_directories(test_robustness PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/harness)
target_compile_definitions(test_robustness PRIVATE PLIMBO_FUZZ_REGRESSIONS="${CMAKE_SOURCE_DIR}/fuzz/regressions")
if(TARGET game_data)
  add_dependencies(test_robustness game_data)
endif()
