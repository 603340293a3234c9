# Pixel buffers and sample buffers: layout, locks, attachments, FFmpeg frames and conversion;
# the picture pool's reuse and prepared pictures.
vk_add_gtest(NAME PixelBufferTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PixelBufferTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/SampleBufferTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/PicturePoolTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS unit media)
