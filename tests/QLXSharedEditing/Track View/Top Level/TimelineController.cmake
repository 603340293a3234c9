# The timeline controller: visible range, playhead, scrolling, modes and
# range selectors, shown on the test X server.
vk_add_gtest(NAME TopLevelTrackViewControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TopLevelTrackViewControllerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 120)
