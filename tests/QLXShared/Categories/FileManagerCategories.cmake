vk_add_gtest(NAME FileManagerCategoriesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FileManagerNameForTempFileTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/FileManagerCopyWithProgressTest.cpp"
  LIBS QLXShared LABELS unit)
