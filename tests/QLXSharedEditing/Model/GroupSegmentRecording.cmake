# The first segments of recordings made with ffmpeg.
vk_add_gtest(NAME GroupSegmentRecordingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentRecordingTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
