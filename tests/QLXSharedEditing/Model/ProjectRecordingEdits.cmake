# Edits of a project whose screen recording is a real movie.
vk_add_gtest(NAME ProjectRecordingEditsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ProjectRecordingEditsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit media x11
  TIMEOUT 120)
