# The movie writer's conversion of full-HD 'BGRX' screen pictures into the
# encoder's 4:2:0 frames, beside a plain libswscale loop and the ffmpeg command.
vk_add_benchmark(NAME WriterPictureConversionBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/WriterPictureConversionBenchmark.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG)
