# The browser build (emcmake): the game's libraries with the web backend, the
# site (index.html, .js, .wasm, .data), and the simulator and the renderer's
# frame benchmark for node. The data files come from a native build of
# plimbo-datagen in host/, run as part of this build.
set(PLIMBO_WEB_HOST ${CMAKE_BINARY_DIR}/host)
set(PLIMBO_WEB_DATA ${PLIMBO_WEB_HOST}/game)
set(PLIMBO_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})

# WebAssembly SIMD (in every current browser and in node) lets the compiler
# vectorise the renderer's and the mixer's loops, and -msse2 builds the
# camera pass's SSE2 form on it through Emscripten's SSE2 header: the same
# results in less time a frame. (The scan converter's SSE2 form is slower
# there than its plain one, so it stays x86-64 only.)
set(PLIMBO_WEB_CXX_OPTIONS -msimd128 -msse2)
# The link's own optimisation of the WebAssembly: at -O1 a frame of the
# renderer's benchmark takes about a tenth less time than at -O2 or -O3,
# whose inlining makes the drawing loops slower under node and Chromium.
set(PLIMBO_WEB_LINK_OPTIONS -O1)
foreach(lib ${PLIMBO_CORE_PARTS} plimbo_headless)
  target_compile_options(${lib} PRIVATE ${PLIMBO_WEB_CXX_OPTIONS})
endforeach()

# Emscripten's optimizer needs the npm module acorn, installed into this
# tree's node_modules by scripts/build-web.sh.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=${CMAKE_BINARY_DIR}/node_modules")

if(NOT EXISTS ${PLIMBO_WEB_HOST}/CMakeCache.txt)
  message(STATUS "Configuring the native tools in ${PLIMBO_WEB_HOST}")
  execute_process(
    COMMAND env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}
            -B ${PLIMBO_WEB_HOST} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_TESTS=OFF -DPLIMBO_BENCH=ON
    OUTPUT_FILE ${PLIMBO_WEB_HOST}.configure.log ERROR_FILE ${PLIMBO_WEB_HOST}.configure.log
    RESULT_VARIABLE host_rc)
  if(NOT host_rc EQUAL 0)
    message(FATAL_ERROR "the native tools could not be configured: see ${PLIMBO_WEB_HOST}.configure.log")
  endif()
endif()
include(ProcessorCount)
ProcessorCount(PLIMBO_WEB_JOBS)
if(PLIMBO_WEB_JOBS EQUAL 0 OR PLIMBO_WEB_JOBS GREATER 6)
  set(PLIMBO_WEB_JOBS 6)
endif()
add_custom_target(host_tools ALL
  COMMAND ${CMAKE_COMMAND} --build ${PLIMBO_WEB_HOST} -j ${PLIMBO_WEB_JOBS} --target game_data plimbo-sim
  COMMENT "The native data generator and simulator; the game data in ${PLIMBO_WEB_DATA}"
  VERBATIM)

# The game.
set(PLIMBO_WEB_SOURCES ${CMAKE_SOURCE_DIR}/src/main_web.cpp ${PLIMBO_WEB_DIR}/web.cpp)
if(EXISTS ${PLIMBO_WEB_DIR}/file_sync.cpp)
  list(APPEND PLIMBO_WEB_SOURCES ${PLIMBO_WEB_DIR}/file_sync.cpp)  # the data paths' syncs, where they call it
endif()
add_executable(plimbo3d_web ${PLIMBO_WEB_SOURCES})
target_include_directories(plimbo3d_web PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(plimbo3d_web PRIVATE ${PLIMBO_WARNINGS} ${PLIMBO_WEB_CXX_OPTIONS}
                       -Wno-dollar-in-identifier-extension -Wno-gnu-zero-variadic-macro-arguments)
target_link_libraries(plimbo3d_web PRIVATE ${PLIMBO_CORE_PARTS})
target_link_options(plimbo3d_web PRIVATE ${PLIMBO_WEB_LINK_OPTIONS}
  -sENVIRONMENT=web -sMINIFY_HTML=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -lidbfs.js
  "SHELL:--shell-file ${PLIMBO_WEB_DIR}/web_shell.html"
  "SHELL:--pre-js ${PLIMBO_WEB_DIR}/web_files.js"
  "SHELL:--pre-js ${PLIMBO_WEB_DIR}/web_single.js"
  "SHELL:--pre-js ${PLIMBO_WEB_DIR}/web_pre.js"
  "SHELL:--preload-file ${PLIMBO_WEB_DATA}@/game/")
set_target_properties(plimbo3d_web PROPERTIES OUTPUT_NAME index SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site
  LINK_DEPENDS "${PLIMBO_WEB_DIR}/web_shell.html;${PLIMBO_WEB_DIR}/web_files.js;${PLIMBO_WEB_DIR}/web_single.js;${PLIMBO_WEB_DIR}/web_pre.js;${PLIMBO_WEB_HOST}/game_data.stamp")
add_dependencies(plimbo3d_web host_tools)

# The rest of the installable, offline site beside the linked game: the web
# app's icons from the native data generator, the licence, the manifest, the
# service worker with this build's files, and the precompressed copies.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(web_site ALL
  COMMAND ${PLIMBO_WEB_HOST}/plimbo-datagen --web-icons ${CMAKE_BINARY_DIR}/site/
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/web/finish_site.py ${CMAKE_BINARY_DIR}/site ${CMAKE_SOURCE_DIR}
  COMMENT "Finishing the site: icons, manifest, service worker, compressed copies"
  VERBATIM)
add_dependencies(web_site plimbo3d_web host_tools)

# plimbo-sim under node, on the real file system: the same script gives the
# same report as the native simulator.
file(GLOB PLIMBO_WEB_SIM_SOURCES ${CMAKE_SOURCE_DIR}/tools/sim/*.cpp)
add_executable(plimbo-sim-wasm ${PLIMBO_WEB_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/common/png_writer_stored.cpp)
target_include_directories(plimbo-sim-wasm PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/tools/sim)
target_compile_options(plimbo-sim-wasm PRIVATE ${PLIMBO_WARNINGS} ${PLIMBO_WEB_CXX_OPTIONS})
target_compile_definitions(plimbo-sim-wasm PRIVATE PLIMBO_GAME_DIR="${PLIMBO_WEB_DATA}")
target_link_libraries(plimbo-sim-wasm PRIVATE ${PLIMBO_CORE_PARTS} plimbo_headless)
target_link_options(plimbo-sim-wasm PRIVATE ${PLIMBO_WEB_LINK_OPTIONS} -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set_target_properties(plimbo-sim-wasm PROPERTIES OUTPUT_NAME plimbo-sim SUFFIX .js)
add_dependencies(plimbo-sim-wasm host_tools)

# The renderer's frame benchmark (bench/bench_engine3d.cpp, unchanged) under
# node, timed by a small harness of our own in place of Google Benchmark.
add_executable(bench_engine3d_wasm ${CMAKE_SOURCE_DIR}/bench/bench_engine3d.cpp)
target_include_directories(bench_engine3d_wasm PRIVATE ${CMAKE_SOURCE_DIR}/bench/wasm ${CMAKE_SOURCE_DIR}/src)
target_compile_options(bench_engine3d_wasm PRIVATE ${PLIMBO_WEB_CXX_OPTIONS})
target_link_libraries(bench_engine3d_wasm PRIVATE ${PLIMBO_CORE_PARTS} plimbo_headless)
target_link_options(bench_engine3d_wasm PRIVATE ${PLIMBO_WEB_LINK_OPTIONS} -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set_target_properties(bench_engine3d_wasm PROPERTIES OUTPUT_NAME bench_engine3d SUFFIX .js)

# Tests: run with ctest in this tree.
enable_testing()
add_test(NAME web_sim_matches_native
  COMMAND ${CMAKE_SOURCE_DIR}/tests/web/sim-native-vs-wasm.sh ${PLIMBO_WEB_HOST}/plimbo-sim
          ${CMAKE_BINARY_DIR}/plimbo-sim.js ${PLIMBO_WEB_DATA} ${CMAKE_BINARY_DIR}/test-output)
add_test(NAME web_browser
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/browser-test.js ${CMAKE_BINARY_DIR}/site ${PLIMBO_WEB_HOST}/plimbo-sim
          ${PLIMBO_WEB_DATA} ${CMAKE_BINARY_DIR}/test-output)
add_test(NAME web_phone
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/phone-test.js ${CMAKE_BINARY_DIR}/site ${PLIMBO_WEB_HOST}/plimbo-sim
          ${PLIMBO_WEB_DATA} ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(web_sim_matches_native web_browser web_phone PROPERTIES TIMEOUT 900
  ENVIRONMENT "NODE_PATH=${CMAKE_BINARY_DIR}/node_modules")
