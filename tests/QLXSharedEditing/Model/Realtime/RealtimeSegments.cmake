# The live capture segments: making, permissions, archives and copies.
vk_add_gtest(NAME RealtimeSamplerSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RealtimeSamplerSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
