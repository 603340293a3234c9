# Assets over movies, sounds and pictures made with ffmpeg: digests, keys,
# tracks, times, pictures, and the screen recording's asset with its side file.
vk_add_gtest(NAME AssetTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ScreencastAssetTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media slow
  TIMEOUT 180)
