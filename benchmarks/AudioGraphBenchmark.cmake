vk_add_benchmark(NAME AudioGraphBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioGraphBenchmark.cpp" LIBS PlatformAudio)
