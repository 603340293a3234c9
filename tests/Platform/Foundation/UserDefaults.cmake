vk_add_gtest(NAME UserDefaultsTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/UserDefaultsTests.cpp"
  LIBS PlatformFoundation
  LABELS unit)
