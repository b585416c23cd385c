# The web app's icons come from the data generator (web_icons_test.cpp).
target_compile_definitions(test_web PRIVATE PLIMBO_DATAGEN="$<TARGET_FILE:plimbo-datagen>")
add_dependencies(test_web plimbo-datagen)
