# The named dispatch timer.
vk_add_gtest(NAME QLXDispatchTimerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXDispatchTimerTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)
