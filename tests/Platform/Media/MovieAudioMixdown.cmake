# The mixdown of a movie's sound tracks into one: loud sums and damaged sound; results are decoded again.
vk_add_gtest(NAME MovieAudioMixdownTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MovieAudioMixdownTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 120)
