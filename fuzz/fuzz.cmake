# libFuzzer targets, one per file the game reads: fuzz_<name> in the build
# folder. Only with -DPLIMBO_FUZZ=ON and clang; then every library is built
# with coverage and the address and undefined-behaviour sanitizers, so this
# file is included before the libraries are defined and the targets are
# defined at the end of the top-level file, once the libraries exist.
if(NOT PLIMBO_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "PLIMBO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14): no fuzz targets")
  return()
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)

set(PLIMBO_FUZZ_TARGETS
  tdo:FuzzTdo texpack:FuzzTexturePack tables:FuzzTables sprite:FuzzSprite jpeg:FuzzJpeg
  font:FuzzFont background:FuzzBackground wav:FuzzWav song:FuzzSong form:FuzzForm map:FuzzMap
  settings:FuzzSettings playerdata:FuzzPlayerData savedgame:FuzzSavedGame)

function(plimbo_define_fuzzers)
  file(GLOB harness ${CMAKE_SOURCE_DIR}/fuzz/harness/*_targets.cpp)
  add_library(plimbo_fuzz_harness STATIC ${harness} ${CMAKE_SOURCE_DIR}/fuzz/harness/fuzz_support.cpp)
  target_compile_options(plimbo_fuzz_harness PRIVATE ${PLIMBO_WARNINGS})
  target_compile_definitions(plimbo_fuzz_harness PRIVATE PLIMBO_GAME_DIR="${PLIMBO_GAME_DIR}")
  target_link_libraries(plimbo_fuzz_harness PUBLIC plimbo_core)
  target_include_directories(plimbo_fuzz_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  add_custom_target(fuzzers)
  foreach(entry ${PLIMBO_FUZZ_TARGETS})
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 name)
    list(GET pair 1 fn)
    add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/harness/fuzz_main.cpp)
    target_compile_options(fuzz_${name} PRIVATE ${PLIMBO_WARNINGS})
    target_compile_definitions(fuzz_${name} PRIVATE PLIMBO_FUZZ_TARGET=${fn})
    target_link_libraries(fuzz_${name} PRIVATE plimbo_fuzz_harness)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers fuzz_${name})
    if(TARGET game_data)
      add_dependencies(fuzz_${name} game_data)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL plimbo_define_fuzzers)
