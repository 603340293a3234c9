vk_add_benchmark(NAME MetadataRecorderBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MetadataRecorderBenchmark.cpp"
  LIBS QLXSharedModern)
