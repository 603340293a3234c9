# The meter table and the decibel conversions.
vk_add_gtest(NAME QLXAVFoundationMeterTableTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MeterTableTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit)

# Level monitors of named sessions, with a tone in the test microphone.
vk_add_gtest(NAME QLXAVFoundationLevelsMonitorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVAudioLevelsMonitorTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/LevelsMonitorDeviceProbe.cpp"
  LIBS QLXAVFoundation PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_microphone_feed
  TIMEOUT 60)

# The audio playthrough to the test server's default output.
vk_add_gtest(NAME QLXAVFoundationPlaythroughTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVAudioPlaythroughTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/PlaythroughDeviceProbe.cpp"
  LIBS QLXAVFoundation PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 60)
# The playthrough's tone heard on the default output's monitor: like every
# test that listens for its own tone at an output, it runs alone.
set(vk_playthrough_serial_file "${CMAKE_CURRENT_BINARY_DIR}/QLXAVFoundationPlaythroughTest_serial.cmake")
file(WRITE "${vk_playthrough_serial_file}"
  "foreach(vk_test IN LISTS QLXAVFoundationPlaythroughTest_TESTS)\n"
  "  if(vk_test MATCHES \"ToneSourcePlays\")\n"
  "    set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_playthrough_serial_file}")
