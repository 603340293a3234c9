# The editing window opening a 1-hour movie beside a 1-minute one, and the
# half-way thumbnail beside ffmpeg: a program with its own main, since the
# editor needs a QApplication (the shared benchmark main makes a
# QCoreApplication).
add_executable(EditorOpeningBenchmark "${CMAKE_CURRENT_LIST_DIR}/EditorOpeningBenchmark.cpp")
vk_target_defaults(EditorOpeningBenchmark)
target_link_libraries(EditorOpeningBenchmark PRIVATE VortiqKelvaneApp benchmark::benchmark)
set_target_properties(EditorOpeningBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks EditorOpeningBenchmark)
