# Frames of a 1920 x 1080 project with a transition, outside it and inside it,
# beside the same project without the transition in the same run. The scene
# needs a GUI application object and OpenGL, so this program has its own main.
add_executable(TransitionSceneBenchmark "${CMAKE_CURRENT_LIST_DIR}/TransitionSceneBenchmark.cpp")
vk_target_defaults(TransitionSceneBenchmark)
target_link_libraries(TransitionSceneBenchmark PRIVATE QLXSharedEditing benchmark::benchmark)
set_target_properties(TransitionSceneBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks TransitionSceneBenchmark)
