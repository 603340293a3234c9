# Frame time organiser: pure arithmetic on frame times.
vk_add_gtest(NAME QLXSharedFrameTimeOrganizerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FrameTimeOrganizerTest.cpp"
  LIBS QLXShared
  LABELS unit)

# The display provider on the test X server with Mesa's GLX; one test splits
# the server's output into two monitors, which every other program there
# sees, so the suite runs alone.
vk_add_gtest(NAME QLXSharedDisplaysProviderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplaysProviderTest.cpp"
  LIBS QLXShared
  LABELS "unit;x11;gl")
set(vk_video_serial_file "${CMAKE_CURRENT_BINARY_DIR}/QLXSharedDisplaysProviderTest_serial.cmake")
file(WRITE "${vk_video_serial_file}"
  "foreach(vk_test IN LISTS QLXSharedDisplaysProviderTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_video_serial_file}")
