# Following an encode through a project's segments.
vk_add_gtest(NAME SegmentEncodingRenderTrackerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentEncodingRenderTrackerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit)
