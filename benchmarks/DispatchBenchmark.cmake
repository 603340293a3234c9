vk_add_benchmark(NAME DispatchBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DispatchBenchmark.cpp"
  LIBS PlatformFoundation)
