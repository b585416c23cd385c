# The end-to-end tests drive the simulator over the generated game data.
add_dependencies(test_e2e plimbo-sim game_data)
target_compile_definitions(test_e2e PRIVATE PLIMBO_SIM="$<TARGET_FILE:plimbo-sim>")
