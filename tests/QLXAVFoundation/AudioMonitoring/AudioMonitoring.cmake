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
  TIMEOUT 60
  RUN_SERIAL_MATCHING ToneSourcePlays
  SERVER_BOUND)
# The playthrough's tone heard on the default output's monitor: like every
# test that listens for its own tone at an output, no other test of the
# sound server runs beside it. It measures the longest stretch without a
# dropout and a stop within a second, which a busy machine still meets.
