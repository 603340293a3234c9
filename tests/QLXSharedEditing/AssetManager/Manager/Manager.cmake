# The asset manager over movies, sounds and pictures made with ffmpeg: loading,
# resolution, caches, copying, the trash and clipboard references.
vk_add_gtest(NAME AssetManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetManagerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/AssetManagerFilesTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media slow tsan
  TIMEOUT 300)
