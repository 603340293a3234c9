# A timeline-like layer tree painted through the host widget. Widgets need an
# application object, so this program has its own main.
add_executable(LayerHostBenchmark "${CMAKE_CURRENT_LIST_DIR}/LayerHostBenchmark.cpp")
vk_target_defaults(LayerHostBenchmark)
target_link_libraries(LayerHostBenchmark PRIVATE PlatformLayers Qt6::Widgets benchmark::benchmark)
set_target_properties(LayerHostBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
