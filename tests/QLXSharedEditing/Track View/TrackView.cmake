# The timeline colours of segments (text segments lay out text: GUI program).
vk_add_gtest(NAME SegmentColorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentColorTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit x11
  TIMEOUT 60)
