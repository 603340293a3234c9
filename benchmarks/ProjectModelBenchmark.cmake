vk_add_benchmark(NAME ProjectModelBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ProjectModelBenchmark.cpp"
  LIBS QLXSharedEditing)
