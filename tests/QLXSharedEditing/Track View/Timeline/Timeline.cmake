# The timelines container: its two track groups over one track layout.
vk_add_gtest(NAME TimelinesContainerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TimelinesContainerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 60
  # The screen-cache case reads what the screen shows under its window;
  # another test's window shown there meanwhile would be read instead.
  RUN_SERIAL_MATCHING ScreenCacheImage
  SERVER_BOUND)
