# Pixel buffers of every format into RGB textures (full-HD frames). OpenGL
# needs a GUI application object, so this program has its own main.
add_executable(PixelBufferUploadBenchmark "${CMAKE_CURRENT_LIST_DIR}/PixelBufferUploadBenchmark.cpp")
vk_target_defaults(PixelBufferUploadBenchmark)
target_link_libraries(PixelBufferUploadBenchmark PRIVATE PlatformGL PlatformMedia Qt6::Gui benchmark::benchmark)
set_target_properties(PixelBufferUploadBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
