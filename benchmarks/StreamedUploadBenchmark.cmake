vk_add_benchmark(NAME StreamedUploadBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/StreamedUploadBenchmark.cpp"
  LIBS PlatformNetwork Qt6::Network)
