vk_add_gtest(NAME StringCategoriesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/StringAdditionsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/RegexTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/StringPascalTest.cpp"
  LIBS QLXShared LABELS unit)
