# The folder-based resolver: project folders, cache-folder layout and refused names.
vk_add_gtest(NAME FolderBasedAssetResolverTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FolderBasedAssetResolverTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 120)
