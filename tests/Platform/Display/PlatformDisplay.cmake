vk_add_gtest(NAME PlatformDisplayTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplayIdentityTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DisplayProfileTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/XcbTestConnection.cpp"
  LIBS PlatformDisplay PkgConfig::XCB
  LABELS "unit;x11")
