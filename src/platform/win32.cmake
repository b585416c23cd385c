# The Windows build: the game on the Win32 backend (plimbo3d.exe) and the
# simulator on the headless one (plimbo-sim.exe), both linked statically so
# that no DLL has to lie beside them. The game's data comes from the native
# data generator (PLIMBO_WINDOWS_DATA, a folder it wrote, with the icon).
set(PLIMBO_WINDOWS_DATA "" CACHE PATH "The game data written by the native plimbo-datagen, with plimbo3d.ico")

add_link_options(-static -static-libgcc -static-libstdc++)
# A release ships without its symbols.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
foreach(lib plimbo_headless ${PLIMBO_CORE_PARTS})
  target_compile_definitions(${lib} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endforeach()

add_library(plimbo_win32 STATIC src/platform/win32.cpp src/platform/file_sync.cpp
            tools/common/png_writer_stored.cpp)
target_include_directories(plimbo_win32 PUBLIC src PRIVATE tools)
target_compile_options(plimbo_win32 PRIVATE ${PLIMBO_WARNINGS})
target_compile_definitions(plimbo_win32 PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(plimbo_win32 PUBLIC gdi32 user32 winmm shell32 ole32 uuid Threads::Threads)
target_link_libraries(plimbo_headless PUBLIC shell32 ole32 uuid)

# The resources: the icon, the manifest (per-monitor DPI awareness, modern
# controls for the boxes) and the version.
set(PLIMBO_ICON_FILE ${PLIMBO_WINDOWS_DATA}/plimbo3d.ico)
configure_file(packaging/windows/plimbo3d.rc.in ${CMAKE_BINARY_DIR}/plimbo3d.rc @ONLY)
add_executable(plimbo3d WIN32 src/main_windows.cpp ${CMAKE_BINARY_DIR}/plimbo3d.rc)
target_compile_options(plimbo3d PRIVATE ${PLIMBO_WARNINGS})
target_compile_definitions(plimbo3d PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(plimbo3d PRIVATE "$<LINK_GROUP:RESCAN,${PLIMBO_CORE_CSV},plimbo_win32>")
set_target_properties(plimbo3d PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PLIMBO_GAME_DIR})

file(GLOB PLIMBO_SIM_SOURCES CONFIGURE_DEPENDS tools/sim/*.cpp)
add_executable(plimbo-sim ${PLIMBO_SIM_SOURCES} tools/common/png_writer_stored.cpp)
target_include_directories(plimbo-sim PRIVATE tools tools/sim)
target_compile_options(plimbo-sim PRIVATE ${PLIMBO_WARNINGS})
target_compile_definitions(plimbo-sim PRIVATE PLIMBO_GAME_DIR="./")
target_link_libraries(plimbo-sim PRIVATE plimbo_core)
set_target_properties(plimbo-sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

include(packaging/windows/cpack.cmake OPTIONAL)
