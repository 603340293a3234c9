# Shapes, lines and gesture segments (the gesture ones in private data folders).
vk_add_gtest(NAME ShapeSegmentTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/ShapeSegmentTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GestureSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
