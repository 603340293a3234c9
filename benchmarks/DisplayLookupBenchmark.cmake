vk_add_benchmark(NAME DisplayLookupBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplayLookupBenchmark.cpp"
  LIBS QLXShared)
