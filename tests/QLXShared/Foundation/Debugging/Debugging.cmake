vk_add_gtest(NAME DebuggingAidsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ObjectSafeSelectorsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ThreadSafeFoundationTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MethodDetailTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/RetainProxyTest.cpp"
  LIBS QLXShared LABELS unit)
