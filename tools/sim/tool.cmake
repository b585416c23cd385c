# plimbo-sim: the game on the headless backend.
pkg_check_modules(SIM_PNG REQUIRED IMPORTED_TARGET libpng)
add_executable(plimbo-sim ${PLIMBO_TOOL_SOURCES} ${CMAKE_SOURCE_DIR}/tools/common/png_writer.cpp)
target_include_directories(plimbo-sim PRIVATE ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/tools/sim)
target_compile_options(plimbo-sim PRIVATE ${PLIMBO_WARNINGS})
target_compile_definitions(plimbo-sim PRIVATE PLIMBO_GAME_DIR="${PLIMBO_GAME_DIR}")
target_link_libraries(plimbo-sim PRIVATE plimbo_core PkgConfig::SIM_PNG)
set_target_properties(plimbo-sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
