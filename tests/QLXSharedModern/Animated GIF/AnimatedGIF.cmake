# Animated GIF and PNG of movies made with ffmpeg, read back block by block
# and decoded again with ffmpeg.
vk_add_gtest(NAME AnimatedGIFAndPNGEncoderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AnimatedGIFAndPNGEncoderTest.cpp"
  LIBS QLXSharedModern
  LABELS media
  TIMEOUT 300)
