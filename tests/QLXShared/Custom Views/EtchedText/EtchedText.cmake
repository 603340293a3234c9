vk_add_gtest(NAME QLXSharedEtchedTextTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EtchedTextTest.cpp"
  LIBS QLXShared
  LABELS "unit;ui"
  GUI)
