vk_add_gtest(NAME NotificationCenterTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/NotificationCenterTests.cpp"
  LIBS PlatformFoundation
  LABELS unit)
