vk_add_gtest(NAME HostClockTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/HostClockTest.cpp"
  LIBS PlatformFoundation
  LABELS unit)
