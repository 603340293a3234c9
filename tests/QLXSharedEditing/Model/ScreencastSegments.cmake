# Screencast segments over a recording made with ffmpeg and its recorded input
# (their key-press captions lay out text: a GUI program).
vk_add_gtest(NAME ScreencastSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScreencastSegmentTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit media x11
  TIMEOUT 180)
