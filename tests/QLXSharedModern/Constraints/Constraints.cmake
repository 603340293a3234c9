# Visual-format constraints, the grid layouts made from them, the constraint
# helper and the array layouts, on offscreen widgets.
vk_add_gtest(NAME ModernConstraintsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ConstraintsTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
