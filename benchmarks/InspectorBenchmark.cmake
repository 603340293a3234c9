# The inspector: selection changes over 100 segments and the undo history of
# 10,000 steps. Widgets need a widget application object, so this program
# has its own main.
add_executable(InspectorBenchmark "${CMAKE_CURRENT_LIST_DIR}/InspectorBenchmark.cpp")
vk_target_defaults(InspectorBenchmark)
target_link_libraries(InspectorBenchmark PRIVATE QLXSharedEditing Qt6::Widgets benchmark::benchmark)
set_target_properties(InspectorBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks InspectorBenchmark)
