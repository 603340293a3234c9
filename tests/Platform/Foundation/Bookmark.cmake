# Bookmarks of files: resolution by path, by identity after a rename, and in the trash.
vk_add_gtest(NAME BookmarkTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BookmarkTest.cpp"
  LIBS PlatformFoundation
  LABELS unit)

# The trash-folder rules shared by bookmarks and the trash with undo.
vk_add_gtest(NAME TrashFoldersTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrashFoldersTest.cpp"
  LIBS PlatformFoundation
  LABELS unit)
