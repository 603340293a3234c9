# The desktop's appearance preference, from a settings portal of the test's
# own on the D-Bus session bus (its name is shared with other suites under
# the lock set in tests/Platform/Power/PlatformPower.cmake).
vk_add_gtest(NAME PlatformDesktopTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DesktopAppearanceTest.cpp"
  LIBS PlatformDesktop Qt6::DBus
  LABELS unit dbus
  PROCESS_PER_CASE)
