# The one PulseAudio sample-format mapping, as a table and as the hardware
# layer and the hardware I/O unit report it for a sink of the test services'
# server. It loads sinks, which other tests would see in their device lists.
vk_add_gtest(NAME PlatformAudioPulseTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PulseSampleFormatTest.cpp"
  LIBS PlatformAudio PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
