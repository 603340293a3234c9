# The project root: creation, archive, encoding states and publication history.
vk_add_gtest(NAME ProjectTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ProjectTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
