# Video thumbnails: generation at one per second, the cache folder, slots and lookup.
vk_add_gtest(NAME VideoThumbnailCacheTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/VideoThumbnailCacheTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
