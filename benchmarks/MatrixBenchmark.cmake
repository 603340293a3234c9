vk_add_benchmark(NAME MatrixBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/MatrixBenchmark.cpp" LIBS QLXShared)
