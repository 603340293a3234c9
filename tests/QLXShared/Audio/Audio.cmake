# Channel labels: names, equality, copies and archives.
vk_add_gtest(NAME QLXSharedChannelLabelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ChannelLabelTest.cpp"
  LIBS QLXShared
  LABELS unit)

# The audio device model, channels, the default-output proxy and the output
# switcher against the PulseAudio server of the test services.
# They load sinks and switch the server's default output: one at a time.
vk_add_gtest(NAME QLXSharedAudioDeviceTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AudioDeviceTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioChannelTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioMeteringThreadTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SoundflowerSwitcherTest.cpp"
  LIBS QLXShared
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
