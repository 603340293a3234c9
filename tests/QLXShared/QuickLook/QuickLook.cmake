# The preview window: its list, toggling, keys, and pictures of still images
# and of movies made with the ffmpeg program.
vk_add_gtest(NAME QLXSharedQuickLookTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QuickLookTest.cpp"
  LIBS QLXShared
  LABELS ui x11 media
  GUI)
