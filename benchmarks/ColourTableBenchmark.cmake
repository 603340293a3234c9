vk_add_benchmark(NAME ColourTableBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ColourTableBenchmark.cpp"
  LIBS QLXSharedModern)
