# Window discovery and the recording summary against the test X server:
# windows made over a connection of the test's own, the pointer moved
# through the test extension (seen by every program, so these run alone).
vk_add_gtest(NAME WindowDiscoveryTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/WindowDiscoveryTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedModern PkgConfig::XCB_INPUT
  LABELS x11
  GUI)
set(vk_window_discovery_serial_file "${CMAKE_CURRENT_BINARY_DIR}/WindowDiscoveryTest_serial.cmake")
file(WRITE "${vk_window_discovery_serial_file}"
  "foreach(vk_test IN LISTS WindowDiscoveryTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_window_discovery_serial_file}")
