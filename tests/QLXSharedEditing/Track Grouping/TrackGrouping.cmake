# The track groups of the timeline over a real project on the test X server.
# The case that reads the host's picture back from the screen runs apart from
# the other tests of the X server (a window of theirs could cover it).
vk_add_gtest(NAME TrackGroupingControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackGroupingControllerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  RUN_SERIAL_MATCHING EveryFlushShowsWhatDrawingItAllAgainShows
  SERVER_BOUND
  TIMEOUT 120)
