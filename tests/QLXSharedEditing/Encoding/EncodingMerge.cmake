# The end of an encode: audio creators and the combiner of video and sound.
vk_add_gtest(NAME EncodingMergeTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EncodingMergeTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS media
  TIMEOUT 300)
