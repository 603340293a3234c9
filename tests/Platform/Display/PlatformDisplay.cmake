vk_add_gtest(NAME PlatformDisplayTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplayIdentityTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DisplayProfileTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DisplayConfigurationTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/XcbTestConnection.cpp"
  LIBS PlatformDisplay PkgConfig::XCB
  LABELS "unit;x11")

# The live screen list: defines monitors, changes the work area and moves the
# pointer on the test X server, which every other program there sees, so
# these run alone.
vk_add_gtest(NAME PlatformDisplayScreenListTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScreenListTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/XcbTestConnection.cpp"
  LIBS PlatformDisplay PkgConfig::XCB
  LABELS "x11;gl")
set(vk_display_serial_file "${CMAKE_CURRENT_BINARY_DIR}/PlatformDisplayScreenListTest_serial.cmake")
file(WRITE "${vk_display_serial_file}"
  "foreach(vk_test IN LISTS PlatformDisplayScreenListTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_display_serial_file}")
