vk_add_benchmark(NAME RecentRecordingsBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecentRecordingsBenchmark.cpp"
  LIBS VortiqKelvaneApp GUI)
