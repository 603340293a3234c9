# The input platform library: the key table without a display, the event tap
# against the test X server with input injected through its test extension.
vk_add_gtest(NAME PlatformInputKeyTableTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyCodeTableTest.cpp"
  LIBS PlatformInput
  LABELS unit)

vk_add_gtest(NAME PlatformInputEventDescriptionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/InputEventDescriptionTest.cpp"
  LIBS PlatformInput
  LABELS unit)

# Injected input is seen by every program on the server, so these run apart
# from the other tests of the server, but for the cases that inject nothing:
# a tap refused without a display and events placed on made-up screens. The
# tap's own cases run alone: they click within the double-click interval and
# time held keys' repeats.
vk_add_gtest(NAME PlatformInputEventTapTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/EventTapTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EventTapScreensTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModifierFlagsCurrentTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/XTestInjector.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/XTestInjector.h"
  LIBS PlatformInput PkgConfig::XCB_INPUT
  LABELS unit x11
  GUI
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^(EventTapWithoutDisplay|InputTapScreenPlacement)\\."
  SERVER_BOUND
  SERVER_BOUND_EXCEPT "^EventTapTest\\.")

# Global hot keys against the test X server: grabs, lock states, other
# clients' grabs and key map changes. Injected keys reach every client, and
# a shortcut must reach its action within a fixed wait, which it once missed
# with two busy runs beside it: these run alone.
vk_add_gtest(NAME PlatformInputHotKeysTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/HotKeysTest.cpp"
  LIBS PlatformInput PkgConfig::XCB_INPUT
  LABELS unit x11
  GUI
  RUN_SERIAL)
