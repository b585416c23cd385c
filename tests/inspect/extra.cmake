# The inspector's tests run the tool itself over copies of the generated data.
add_dependencies(test_inspect plimbo-inspect game_data)
target_compile_definitions(test_inspect PRIVATE PLIMBO_INSPECT="$<TARGET_FILE:plimbo-inspect>")
