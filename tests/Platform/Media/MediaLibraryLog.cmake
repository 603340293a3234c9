# FFmpeg's own messages go to the installed handler or a debug-level category, never the terminal.
vk_add_gtest(NAME MediaLibraryLogTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MediaLibraryLogTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 120)
