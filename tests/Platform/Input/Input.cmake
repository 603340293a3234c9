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

# Injected input is seen by every program on the server, so these run alone.
vk_add_gtest(NAME PlatformInputEventTapTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/EventTapTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EventTapScreensTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModifierFlagsCurrentTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/XTestInjector.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/XTestInjector.h"
  LIBS PlatformInput PkgConfig::XCB_INPUT
  LABELS unit x11
  GUI)
set(vk_input_serial_file "${CMAKE_CURRENT_BINARY_DIR}/PlatformInputEventTapTest_serial.cmake")
file(WRITE "${vk_input_serial_file}"
  "foreach(vk_test IN LISTS PlatformInputEventTapTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_input_serial_file}")
