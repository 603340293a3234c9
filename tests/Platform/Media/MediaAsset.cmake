# Movie files read through libavformat: tracks, handler names, rates and sizes.
vk_add_gtest(NAME MediaAssetTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MediaAssetTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)
