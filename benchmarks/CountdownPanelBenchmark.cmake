# The countdown's picture frame by frame and the control panel's polls with
# their repaint. Widgets need a widget application object, so this program
# has its own main.
add_executable(CountdownPanelBenchmark "${CMAKE_CURRENT_LIST_DIR}/CountdownPanelBenchmark.cpp")
vk_target_defaults(CountdownPanelBenchmark)
target_link_libraries(CountdownPanelBenchmark PRIVATE QLXSharedEditing Qt6::Widgets benchmark::benchmark)
set_target_properties(CountdownPanelBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks CountdownPanelBenchmark)
