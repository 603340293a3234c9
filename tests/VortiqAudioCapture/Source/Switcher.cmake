# The output switcher and its guard against the PulseAudio server of the
# test services; they switch the server's default output, one at a time.
vk_add_gtest(NAME VortiqAudioDeviceSwitcherTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioDeviceSwitcherTest.cpp"
  LIBS VortiqAudioCapture
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
