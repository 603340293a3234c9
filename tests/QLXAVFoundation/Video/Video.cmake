# Re-writing a finished movie into another container without decoding.
vk_add_gtest(NAME VideoReencoderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/VideoReencoderTest.cpp"
  LIBS QLXAVFoundation PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 300)
