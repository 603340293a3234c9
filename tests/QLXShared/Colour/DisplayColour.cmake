# The main display's colour from the test X server's "_ICC_PROFILE" property.
vk_add_gtest(NAME DisplayColourTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplayColourTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/TestProfiles.cpp"
          "${PROJECT_SOURCE_DIR}/tests/Platform/Display/XcbTestConnection.cpp"
  LIBS QLXShared PkgConfig::LCMS2 PkgConfig::XCB
  LABELS "unit;x11")
