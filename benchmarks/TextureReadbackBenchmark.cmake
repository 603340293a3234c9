# Read-back of rendered frames at 1080p and 2160p: the ring of pixel-pack
# buffers beside a plain synchronous glReadPixels loop. OpenGL needs a GUI
# application object, so this program has its own main.
add_executable(TextureReadbackBenchmark "${CMAKE_CURRENT_LIST_DIR}/TextureReadbackBenchmark.cpp")
vk_target_defaults(TextureReadbackBenchmark)
target_link_libraries(TextureReadbackBenchmark PRIVATE PlatformGL PlatformMedia Qt6::Gui benchmark::benchmark)
set_target_properties(TextureReadbackBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
