vk_add_benchmark(NAME ArchiveBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ArchiveBenchmark.cpp"
  LIBS PlatformFoundation)
