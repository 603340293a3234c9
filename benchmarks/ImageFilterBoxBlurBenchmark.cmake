# The image filters' box blur on a full-HD picture, direct beside running
# sums (OpenGL: the shared main's GUI application object).
vk_add_benchmark(NAME ImageFilterBoxBlurBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/ImageFilterBoxBlurBenchmark.cpp" LIBS PlatformGL GUI)
