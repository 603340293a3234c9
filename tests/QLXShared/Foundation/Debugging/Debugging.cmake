vk_add_gtest(NAME DebuggingAidsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ObjectSafeSelectorsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ThreadSafeFoundationTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MethodDetailTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/RetainProxyTest.cpp"
  LIBS QLXShared LABELS unit)
# The test's own functions must be visible to the dynamic linker to be named
# as callers in call stacks.
set_target_properties(DebuggingAidsTest PROPERTIES ENABLE_EXPORTS ON)
