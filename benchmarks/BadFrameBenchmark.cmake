vk_add_benchmark(NAME BadFrameBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BadFrameBenchmark.cpp"
  LIBS QLXSharedModern)
