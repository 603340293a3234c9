# Pixel buffers and sample buffers: layout, locks, attachments, FFmpeg frames and conversion.
vk_add_gtest(NAME PixelBufferTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PixelBufferTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/SampleBufferTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS unit media)
