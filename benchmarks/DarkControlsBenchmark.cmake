# Offscreen repaint of a window of dark controls. Widgets need a widget
# application object, so this program has its own main (the shared one
# makes a core application).
add_executable(DarkControlsBenchmark "${CMAKE_CURRENT_LIST_DIR}/DarkControlsBenchmark.cpp")
vk_target_defaults(DarkControlsBenchmark)
target_link_libraries(DarkControlsBenchmark PRIVATE QLXSharedModern Qt6::Widgets benchmark::benchmark)
set_target_properties(DarkControlsBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
