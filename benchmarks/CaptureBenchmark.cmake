vk_add_benchmark(NAME CaptureBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureBenchmark.cpp" LIBS PlatformCapture PkgConfig::PULSE)
