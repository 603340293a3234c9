# The project model: groups, their members, tracks, archives and undo.
vk_add_gtest(NAME GroupSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
