# A one-segment project rendered through the scene encoder into a movie,
# beside the `ffmpeg` command transcoding the same movie with the writer's
# libx264 settings. The scene needs a GUI application object and OpenGL, so
# this program has its own main.
add_executable(SceneEncodeBenchmark "${CMAKE_CURRENT_LIST_DIR}/SceneEncodeBenchmark.cpp")
vk_target_defaults(SceneEncodeBenchmark)
target_link_libraries(SceneEncodeBenchmark PRIVATE QLXSharedEditing benchmark::benchmark)
set_target_properties(SceneEncodeBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
add_dependencies(benchmarks SceneEncodeBenchmark)
