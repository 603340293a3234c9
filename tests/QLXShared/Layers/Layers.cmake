vk_add_gtest(NAME QLXSharedLayersTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerAdditionsTest.cpp"
  LIBS QLXShared
  LABELS "unit;ui"
  GUI)
