# Window discovery and the recording summary against the test X server:
# windows made over a connection of the test's own, the pointer moved
# through the test extension (seen by every program, so no other test that
# uses the X server runs beside them; they watch the server, not the clock).
vk_add_gtest(NAME WindowDiscoveryTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/WindowDiscoveryTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedModern PkgConfig::XCB_INPUT
  LABELS x11
  GUI
  RUN_SERIAL
  SERVER_BOUND)
