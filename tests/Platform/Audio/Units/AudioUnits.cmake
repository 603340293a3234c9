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
  TIMEOUT 120
  RUN_SERIAL_MATCHING PlaysToTheSpeakers
  SERVER_BOUND)
# Playing a tone and listening for it on the sink's monitor: anything else
# the sound server does at the time (other tests' streams starting and
# stopping, sinks coming and going) can keep the tone from the monitor, so
# no other test of the sound server runs beside that case. It measures the
# longest stretch without a dropout, not the timing.
