# A 1080p frame of 20 items rendered off-screen and read back through the
# encode's ring beside a synchronous glReadPixels loop, and the scene's update
# per playhead step on a 10,000-segment project beside a plain scan. The
# scene needs a GUI application object and OpenGL, so this program has its
# own main.
add_executable(SceneFrameBenchmark "${CMAKE_CURRENT_LIST_DIR}/SceneFrameBenchmark.cpp")
vk_target_defaults(SceneFrameBenchmark)
target_link_libraries(SceneFrameBenchmark PRIVATE QLXSharedEditing benchmark::benchmark)
set_target_properties(SceneFrameBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks SceneFrameBenchmark)
