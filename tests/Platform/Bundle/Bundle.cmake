vk_add_gtest(NAME PlatformBundleTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BundleTest.cpp"
  LIBS PlatformBundle
  LABELS unit)
