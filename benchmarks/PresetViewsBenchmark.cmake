# Rebinding the preset settings views; needs an X server (run under
# scripts/with-test-services).
add_executable(PresetViewsBenchmark "${CMAKE_CURRENT_LIST_DIR}/PresetViewsBenchmark.cpp")
vk_target_defaults(PresetViewsBenchmark)
target_link_libraries(PresetViewsBenchmark PRIVATE VortiqKelvaneApp Qt6::Widgets benchmark::benchmark)
set_target_properties(PresetViewsBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks PresetViewsBenchmark)
