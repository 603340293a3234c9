vk_add_benchmark(NAME TimelineDragBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TimelineDragBenchmark.cpp"
  LIBS QLXSharedEditing)
