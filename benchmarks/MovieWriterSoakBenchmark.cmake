# A long recording of full-HD 60 fps video and two sound tracks through the
# movie recorder, beside the ffmpeg command encoding the same frames.
vk_add_benchmark(NAME MovieWriterSoakBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MovieWriterSoakBenchmark.cpp"
  LIBS QLXAVFoundation PlatformMedia)
