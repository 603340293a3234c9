# Animated GIF and PNG written through FFmpeg and read back block by block;
# the image generator's tolerance, upright pictures and early cancellation.
vk_add_gtest(NAME AnimatedImageWriterTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AnimatedImageWriterTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)
