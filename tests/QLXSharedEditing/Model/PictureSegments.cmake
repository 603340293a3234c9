# Pictures, freeze frames and the special segments, over media made with ffmpeg.
vk_add_gtest(NAME PictureSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PictureSegmentTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
