vk_add_benchmark(NAME AnimatedImageBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AnimatedImageBenchmark.cpp"
  LIBS QLXSharedModern)
