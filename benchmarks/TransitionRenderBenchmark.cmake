# Each transition kind drawing 1920 x 1080 frames on its own (draw + glFinish),
# beside ffmpeg's xfade on two 1920 x 1080 streams in the same run. It needs a
# GUI application object with shared OpenGL contexts: its own main.
add_executable(TransitionRenderBenchmark "${CMAKE_CURRENT_LIST_DIR}/TransitionRenderBenchmark.cpp")
vk_target_defaults(TransitionRenderBenchmark)
target_link_libraries(TransitionRenderBenchmark PRIVATE QLXSharedEditing benchmark::benchmark)
set_target_properties(TransitionRenderBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks TransitionRenderBenchmark)
