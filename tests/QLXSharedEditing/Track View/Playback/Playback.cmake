# The playhead read-out and the timeline's diagnostic marker layers.
vk_add_gtest(NAME PlayheadViewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PlayheadViewTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 60)
