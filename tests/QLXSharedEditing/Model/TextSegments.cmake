# Text and key-press segments, measured with DejaVu Sans.
vk_add_gtest(NAME TextSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TextSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS ui
  GUI
  TIMEOUT 60)
