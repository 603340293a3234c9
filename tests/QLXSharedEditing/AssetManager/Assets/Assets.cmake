# Assets over movies, sounds and pictures made with ffmpeg: digests, keys, tracks and times.
vk_add_gtest(NAME AssetTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit media slow
  TIMEOUT 180)
