# The project model: groups, their members, tracks, archives and undo.
vk_add_gtest(NAME GroupSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# Damaged group and project archives, and undo steps whose restore fails.
vk_add_gtest(NAME GroupSegmentDamageTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentDamageTest.cpp"
  LIBS QLXSharedEditing PkgConfig::PLIST
  LABELS unit
  TIMEOUT 60)
