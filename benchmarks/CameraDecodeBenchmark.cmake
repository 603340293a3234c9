vk_add_benchmark(NAME CameraDecodeBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/CameraDecodeBenchmark.cpp" LIBS PlatformCapture PkgConfig::FFMPEG)
