# The audio hardware layer against the PulseAudio server of the test services:
# devices, properties, listeners, volumes and I/O procedures.
# These tests load sinks and change the server's default output: one at a time.
vk_add_gtest(NAME PlatformAudioHardwareTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioHardwareTest.cpp"
  LIBS PlatformAudio
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
