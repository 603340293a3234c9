# Dragged times pulled onto segment edges, markers and the playhead.
vk_add_gtest(NAME TimelineSnapperTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TimelineSnapperTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
