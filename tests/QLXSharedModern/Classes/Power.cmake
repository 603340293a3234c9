# Sleep control and power assertion pairs against services on the test bus.
vk_add_gtest(NAME SleepControlTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SleepControlTest.cpp"
  LIBS QLXSharedModern
  LABELS unit dbus
  TIMEOUT 120)
