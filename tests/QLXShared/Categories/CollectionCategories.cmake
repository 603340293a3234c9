vk_add_gtest(NAME CollectionCategoriesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CollectionCategoriesTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ObjectCategoriesTest.cpp"
  LIBS QLXShared LABELS unit)
