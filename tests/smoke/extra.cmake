# The real window: the desktop game under a virtual X display (smoke.sh).
add_dependencies(test_smoke game_data plimbo-sim)
target_compile_definitions(test_smoke PRIVATE PLIMBO_SIM="$<TARGET_FILE:plimbo-sim>")
if(TARGET plimbo3d)
  add_dependencies(test_smoke plimbo3d)
  target_compile_definitions(test_smoke PRIVATE PLIMBO_DESKTOP_GAME="$<TARGET_FILE:plimbo3d>")
endif()
