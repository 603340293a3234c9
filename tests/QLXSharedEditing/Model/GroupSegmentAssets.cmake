# Groups over movies and sounds made with ffmpeg.
vk_add_gtest(NAME GroupSegmentAssetsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentAssetsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
