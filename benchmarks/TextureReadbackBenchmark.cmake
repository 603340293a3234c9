# Read-back of rendered frames at 1080p and 2160p: the ring of pixel-pack
# buffers beside a plain synchronous glReadPixels loop (OpenGL: the shared
# main's GUI application object).
vk_add_benchmark(NAME TextureReadbackBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/TextureReadbackBenchmark.cpp" LIBS PlatformGL PlatformMedia GUI)
