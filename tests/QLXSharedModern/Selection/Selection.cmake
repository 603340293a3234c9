# The outline window around a recorded area and the layers that follow
# their window's backing scale.
vk_add_gtest(NAME SelectionBorderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BorderRectWindowTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)
