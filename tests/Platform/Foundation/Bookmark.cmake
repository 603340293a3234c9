# Bookmarks of files: resolution by path, by identity after a rename, and in the trash.
vk_add_gtest(NAME BookmarkTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BookmarkTest.cpp"
  LIBS PlatformFoundation
  LABELS unit)
