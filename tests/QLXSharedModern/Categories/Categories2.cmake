# Collection and system categories of the modern library.
vk_add_gtest(NAME ModernCategoriesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CollectionCategoriesTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/SystemCategoriesTest.cpp"
  LIBS QLXSharedModern
  LABELS unit x11
  TIMEOUT 60)
