vk_add_gtest(NAME KeyedArchiveMediaTimeTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiveMediaTimeTest.cpp"
  LIBS PlatformMedia PlatformFoundation
  LABELS unit)
