vk_add_benchmark(NAME AudioEngineInputBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioEngineInputBenchmark.cpp" LIBS QLXSharedModern)
