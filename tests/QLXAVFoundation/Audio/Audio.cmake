# Post-processing of finished movies: two-channel downmix and audio remix, on generated movies.
vk_add_gtest(NAME MovieAudioMixingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MovieAudioMixingTest.cpp"
  LIBS QLXAVFoundation PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 300)
