# plimbo-inspect: opens the game's data files with the game's own loaders.
pkg_check_modules(INSPECT_PNG REQUIRED IMPORTED_TARGET libpng)
add_executable(plimbo-inspect ${PLIMBO_TOOL_SOURCES} ${CMAKE_SOURCE_DIR}/tools/common/png_writer.cpp)
target_include_directories(plimbo-inspect PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(plimbo-inspect PRIVATE ${PLIMBO_WARNINGS})
target_link_libraries(plimbo-inspect PRIVATE plimbo_core plimbo_headless PkgConfig::INSPECT_PNG Threads::Threads)
