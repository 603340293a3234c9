# Pictures of a video track at chosen times, against a frame pattern drawn by ffmpeg.
vk_add_gtest(NAME ImageGeneratorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ImageGeneratorTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)
