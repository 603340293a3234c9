# Full-HD screen frames (BGRX beside opaque BGRA) encoded as H.264 by the
# movie writer: CPU per frame of each in one run.
vk_add_benchmark(NAME ScreenFrameEncodeBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScreenFrameEncodeBenchmark.cpp"
  LIBS PlatformMedia)
