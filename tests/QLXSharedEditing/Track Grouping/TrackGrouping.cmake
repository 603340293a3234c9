# The track groups of the timeline over a real project on the test X server.
vk_add_gtest(NAME TrackGroupingControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackGroupingControllerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 120)
