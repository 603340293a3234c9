vk_add_benchmark(NAME RingBufferBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/RingBufferBenchmark.cpp" LIBS QLXShared)
