vk_add_benchmark(NAME VisualizationBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/VisualizationBenchmark.cpp"
  LIBS QLXSharedEditing)
