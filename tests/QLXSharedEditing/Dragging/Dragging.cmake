# Where a running drag would put each segment.
vk_add_gtest(NAME SegmentDragStateTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentDragStateTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# The collision-free place of a dragged group.
vk_add_gtest(NAME SegmentDraggingMappingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentDraggingMappingTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# One drag of segments on the timeline: moves, edge trims, auto-scroll and undo.
vk_add_gtest(NAME TrackDragManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackDragManagerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
