vk_add_gtest(NAME QLXSharedGraphicsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GraphicsTest.cpp"
  LIBS QLXShared
  LABELS "unit;ui"
  GUI)
