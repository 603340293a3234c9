# Bookmarkable paths: making, resolving, archiving and comparing.
vk_add_gtest(NAME BookmarkablePathTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BookmarkablePathTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
