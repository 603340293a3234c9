# Texture uploads of full-HD frames. OpenGL needs a GUI application object,
# so this program has its own main (the shared one makes a core application).
add_executable(TextureUploadBenchmark "${CMAKE_CURRENT_LIST_DIR}/TextureUploadBenchmark.cpp")
vk_target_defaults(TextureUploadBenchmark)
target_link_libraries(TextureUploadBenchmark PRIVATE PlatformGL PlatformMedia Qt6::Gui benchmark::benchmark)
set_target_properties(TextureUploadBenchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
