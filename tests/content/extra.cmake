# The content tests run the generator themselves (into temporary folders).
if(TARGET plimbo-datagen)
  add_dependencies(test_content plimbo-datagen game_data)
  target_compile_definitions(test_content PRIVATE PLIMBO_DATAGEN="$<TARGET_FILE:plimbo-datagen>")
endif()
