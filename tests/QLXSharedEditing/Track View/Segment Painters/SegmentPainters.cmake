# The segment painter and background: pixels of painted blocks of each kind.
vk_add_gtest(NAME SegmentPainterTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentPainterTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit x11
  TIMEOUT 60)
