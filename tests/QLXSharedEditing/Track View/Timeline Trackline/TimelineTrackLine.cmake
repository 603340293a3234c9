# The time ruler over the tracks.
vk_add_gtest(NAME TimelineTrackLineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TimelineTrackLineTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 60)
