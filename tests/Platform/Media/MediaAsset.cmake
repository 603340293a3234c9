# Movie files read through libavformat: tracks, handler names, rates and sizes.
vk_add_gtest(NAME MediaAssetTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MediaAssetTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)

# Every reader opens local files only, whatever a file names inside it.
vk_add_gtest(NAME MediaLocalFileOnlyTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LocalFileOnlyTest.cpp"
  LIBS PlatformMedia Qt6::Network
  LABELS unit media)
