# Accessibility trust and the event tap of the base library, against the test
# X server (input injected through its test extension, help pages caught by a
# URL handler). Injected input is seen by every program on the server, and
# the live taps time their two start-up steps and a stalled callback, so
# they run alone; the message, trust, help-page and mask cases only call in
# the process.
vk_add_gtest(NAME QLXSharedAccessibilityTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/CheckAXCallTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SimpleEventTapTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TrustControllerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../../Platform/Input/XTestInjector.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../../Platform/Input/XTestInjector.h"
  LIBS QLXShared PkgConfig::XCB_INPUT
  LABELS unit x11
  GUI
  AUTOMOC
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^(CheckAXCall|TrustControllerTest|HelpPageOpenerTest|SimpleEventTapMasks|SimpleEventTapCallback)\\.")
