# Frame time organiser: pure arithmetic on frame times.
vk_add_gtest(NAME QLXSharedFrameTimeOrganizerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FrameTimeOrganizerTest.cpp"
  LIBS QLXShared
  LABELS unit)

# The display provider on the test X server with Mesa's GLX; one test splits
# the server's output into two monitors, which every other program there
# sees, so no other test of the server runs beside the provider's suite. The
# conversions compute on made-up screens, and the shared provider and the
# server's screens only read the monitors, which the x11_monitors lock keeps
# as the server starts.
vk_add_gtest(NAME QLXSharedDisplaysProviderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplaysProviderTest.cpp"
  LIBS QLXShared
  LABELS "unit;x11;gl"
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^(DisplaysProviderShared|DisplaysProviderConversions|DisplaysProviderScreens)\\."
  SERVER_BOUND)
