vk_add_benchmark(NAME LayerTreeBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerTreeBenchmark.cpp" LIBS PlatformLayers)
