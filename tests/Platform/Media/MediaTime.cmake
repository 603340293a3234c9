vk_add_gtest(NAME MediaTimeTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MediaTimeTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaTimeRangeTest.cpp"
  LIBS PlatformMedia
  LABELS unit)
