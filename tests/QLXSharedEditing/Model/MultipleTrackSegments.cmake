# Audio-visual and multiple-track segments over movies made with ffmpeg.
vk_add_gtest(NAME MultipleTrackSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MultipleTrackSegmentTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
