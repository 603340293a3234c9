# Pixel buffers of every format into RGB textures (full-HD frames; OpenGL:
# the shared main's GUI application object).
vk_add_benchmark(NAME PixelBufferUploadBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/PixelBufferUploadBenchmark.cpp" LIBS PlatformGL PlatformMedia GUI)
