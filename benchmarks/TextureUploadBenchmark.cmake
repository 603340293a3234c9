# Texture uploads of full-HD frames (OpenGL: the shared main's GUI
# application object).
vk_add_benchmark(NAME TextureUploadBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/TextureUploadBenchmark.cpp" LIBS PlatformGL PlatformMedia GUI)
