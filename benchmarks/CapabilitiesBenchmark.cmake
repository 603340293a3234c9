vk_add_benchmark(NAME CapabilitiesBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CapabilitiesBenchmark.cpp"
  LIBS VortiqKelvaneApp)
