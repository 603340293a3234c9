# Pictures, freeze frames and the special segments, over media made with ffmpeg.
vk_add_gtest(NAME PictureSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PictureSegmentTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)

# The keys every kind of segment announces, read back (text needs the GUI).
vk_add_gtest(NAME SegmentKeysTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentKeysTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  GUI)
