# The project model: groups, their members, tracks, archives and undo.
vk_add_gtest(NAME GroupSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentTest.cpp"
  LIBS QLXSharedEditing PkgConfig::PLIST
  LABELS unit
  TIMEOUT 60)
# Groups edited from several threads (also under ThreadSanitizer, in
# SegmentEffectsTsanTest).
vk_add_gtest(NAME GroupSegmentThreadsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentThreadsTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 120)
# Damaged group and project archives, and undo steps whose restore fails.
vk_add_gtest(NAME GroupSegmentDamageTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupSegmentDamageTest.cpp"
  LIBS QLXSharedEditing PkgConfig::PLIST
  LABELS unit
  TIMEOUT 60)
