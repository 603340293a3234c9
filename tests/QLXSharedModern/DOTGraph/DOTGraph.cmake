# The diagnostic DOT graph and its picture.
vk_add_gtest(NAME DOTGraphTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DOTGraphTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)
