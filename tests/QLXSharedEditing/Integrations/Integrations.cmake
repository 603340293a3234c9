# The video editor's import file, for movies made with ffmpeg.
vk_add_gtest(NAME FinalCutProXTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FinalCutProXTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
