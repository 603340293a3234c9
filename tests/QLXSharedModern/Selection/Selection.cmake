# The outline window around a recorded area and the layers that follow
# their window's backing scale.
vk_add_gtest(NAME SelectionBorderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BorderRectWindowTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)

# The selection layer: handles, moving, resizing and drawing the rectangle,
# the dimming and the outline it draws.
vk_add_gtest(NAME SelectionLayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectionLayerTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)

# The magnifier against the test X server (a window of a known pattern is
# captured) and the message box.
vk_add_gtest(NAME SelectionMagnifierTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZoomedInViewTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)
