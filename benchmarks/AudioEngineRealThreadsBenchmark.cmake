vk_add_benchmark(NAME AudioEngineRealThreadsBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioEngineRealThreadsBenchmark.cpp"
  LIBS QLXSharedModern)
