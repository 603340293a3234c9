# Base utilities: versions, geometry and time helpers, smoothing filters.
vk_add_gtest(NAME QLXSharedUtilsTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/GeometryFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HostTimeTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SmoothingFiltersTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UtilsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VersionTest.cpp"
  LIBS QLXShared
  LABELS unit)

# The same on the test X server and session bus: screens, pointer, widgets,
# alerts, user-activity declarations and the desktop's appearance.
vk_add_gtest(NAME QLXSharedUtilsScreenTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScreenTest.cpp"
  LIBS QLXShared
  LABELS unit x11 dbus
  GUI)

# Two screens made by splitting the test X server's output into monitors; the
# change is seen by every program on that server, so these run with the other
# tests that change or count on the monitors, one at a time (the x11_monitors
# lock, tests/CMakeLists.txt).
vk_add_gtest(NAME QLXSharedUtilsTwoScreenTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TwoScreenTest.cpp"
  LIBS QLXShared
  LABELS unit x11
  GUI)
