# Splits, cuts and ripples undone and redone as commands, over movies and
# sounds made with ffmpeg. Compiled on its own, so that the program's unity
# batches stay as they are.
vk_add_gtest(NAME RangeEditTest OWN_TARGET
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RangeEditTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
