# The timer-driven PID controller.
vk_add_gtest(NAME PIDControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PIDControllerTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)
