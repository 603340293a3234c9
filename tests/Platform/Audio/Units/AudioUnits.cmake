# Processing units and graphs rendered offline, and the hardware I/O unit
# against the test services' PulseAudio server.
vk_add_gtest(NAME PlatformAudioUnitsTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/UnitDspTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UnitModelTest.cpp"
  LIBS PlatformAudio
  LABELS unit)

vk_add_gtest(NAME PlatformHardwareIOUnitTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/HardwareIOUnitTest.cpp"
  LIBS PlatformAudio PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_microphone_feed pulse_default_output
  TIMEOUT 120)
