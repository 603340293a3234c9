# The power layer: assertions and user activity against services of the
# test's own on the D-Bus session bus (which also plays the system bus where
# a test says so), display power on the test X server, the process table.
vk_add_gtest(NAME PlatformPowerTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/PowerAssertionTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UserActivityTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DisplayPowerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessTableTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SystemSleepSignalTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/LoginSessionTest.cpp"
  LIBS PlatformPower Qt6::DBus
  LABELS unit dbus x11)

# Suites that own the well-known name org.freedesktop.ScreenSaver on the test
# session bus, or count on nobody owning it, must not overlap: one lock for all
# of them (the screen tests of the base utilities declare user activity there
# too). The same lock keeps the suites that own the settings portal's name
# apart (the desktop appearance tests and, again, the screen tests).
vk_gtest_shared_resource(vk_session_screensaver_name SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/PowerAssertionTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/UserActivityTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DisplayPowerTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/ProcessTableTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/QLXShared/Utils/PowerTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/QLXShared/Utils/PowerNotificationTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/QLXShared/Utils/ScreenTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/QLXSharedModern/Classes/SleepControlTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/Platform/Desktop/DesktopAppearanceTest.cpp")
# Likewise for the login manager's name org.freedesktop.login1: a suite that
# watches for sleep and wake would otherwise hear the announcements another
# suite's login manager makes at the same time.
vk_gtest_shared_resource(vk_session_login_manager_name SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/PowerAssertionTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/SystemSleepSignalTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/LoginSessionTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/QLXShared/Utils/SystemSleepWatcherTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/QLXSharedModern/Classes/SleepControlTest.cpp")
