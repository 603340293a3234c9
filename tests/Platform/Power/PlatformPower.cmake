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
  LIBS PlatformPower Qt6::DBus
  LABELS unit dbus x11)

# Suites that own the well-known name org.freedesktop.ScreenSaver on the test
# session bus, or count on nobody owning it, must not overlap: one lock for all
# of them (the screen tests of the base utilities declare user activity there too).
# The same lock keeps the suites that own the settings portal's name apart
# (the desktop appearance tests and, again, the base utilities' screen tests).
set(vk_screensaver_lock_file "${CMAKE_CURRENT_BINARY_DIR}/PowerScreenSaverLock.cmake")
file(WRITE "${vk_screensaver_lock_file}"
  "foreach(vk_suite IN ITEMS PlatformPowerTest QLXSharedPowerTest QLXSharedUtilsScreenTest PlatformDesktopTest)\n"
  "  foreach(vk_test IN LISTS \${vk_suite}_TESTS)\n"
  "    set_tests_properties(\"\${vk_test}\" PROPERTIES RESOURCE_LOCK vk_session_screensaver_name)\n"
  "  endforeach()\n"
  "endforeach()\n")
# After every suite's list of discovered tests: at the end of this folder.
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_screensaver_lock_file}")
