# Throttled user-activity declarations and display power lines of the base
# library, against a screen saver service of the test's own on the session bus.
vk_add_gtest(NAME QLXSharedPowerTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/PowerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PowerNotificationTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SystemSleepWatcherTest.cpp"
  LIBS QLXShared Qt6::DBus
  LABELS unit dbus)
