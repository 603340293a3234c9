vk_add_benchmark(NAME KeyframeBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyframeBenchmark.cpp"
  LIBS QLXSharedModern)
