# A group with a screen recording and its key-press display (a GUI program:
# the display lays out text).
vk_add_gtest(NAME GroupSegmentScreencastTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentScreencastTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentCreationTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit media x11
  TIMEOUT 180)
