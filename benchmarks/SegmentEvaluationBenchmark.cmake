vk_add_benchmark(NAME SegmentEvaluationBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentEvaluationBenchmark.cpp"
  LIBS QLXSharedEditing)
