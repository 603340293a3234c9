vk_add_gtest(NAME ObservableTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ObservableTests.cpp"
  LIBS PlatformFoundation
  LABELS unit)
