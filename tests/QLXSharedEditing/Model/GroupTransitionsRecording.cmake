# Transitions of recorded movies split into one segment per track (ffmpeg).
vk_add_gtest(NAME GroupTransitionsRecordingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupTransitionsRecordingTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
