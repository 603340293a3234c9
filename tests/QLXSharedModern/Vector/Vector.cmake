# Vectors with a lock and positions with scale: arithmetic, text form, archives.
vk_add_gtest(NAME VectorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/VectorTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
