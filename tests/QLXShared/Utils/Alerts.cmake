# Alerts answered by a timer that presses one of their buttons.
vk_add_gtest(NAME QLXSharedAlertTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AlertTest.cpp"
  LIBS QLXShared
  LABELS ui
  GUI)
