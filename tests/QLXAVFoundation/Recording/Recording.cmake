# Media times in dictionaries, to property-list values and back.
vk_add_gtest(NAME QLXAVFoundationTimeDictionaryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXCMTimeDictionaryUtilsTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit)
