vk_add_benchmark(NAME PresetsBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetsBenchmark.cpp"
  LIBS VortiqKelvaneApp)
