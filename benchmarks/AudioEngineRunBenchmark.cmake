vk_add_benchmark(NAME AudioEngineRunBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioEngineRunBenchmark.cpp" LIBS QLXSharedModern)
