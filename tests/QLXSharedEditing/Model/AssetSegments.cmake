# Media segments over movies made with ffmpeg.
vk_add_gtest(NAME AssetSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetSegmentTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
