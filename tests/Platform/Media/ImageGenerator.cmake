# Pictures of a video track at chosen times, against a frame pattern drawn by ffmpeg.
vk_add_gtest(NAME ImageGeneratorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ImageGeneratorTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)

# Compositions of pieces of movie tracks and their pictures.
vk_add_gtest(NAME CompositionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CompositionTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)

# Volume ramps of sound tracks.
vk_add_gtest(NAME AudioMixTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioMixTest.cpp"
  LIBS PlatformMedia
  LABELS unit)

# Sequential reading of pictures and sound over time ranges.
vk_add_gtest(NAME AssetReaderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetReaderTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS unit media
  TIMEOUT 120)
