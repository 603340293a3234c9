# Frame caches, read-ahead buffers and notification targets of the segment
# video players.
vk_add_gtest(NAME TimeBasedImageCacheTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TimeBasedImageCacheTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ReadAheadBufferTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/NSObjectWithNotificationsTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit)
