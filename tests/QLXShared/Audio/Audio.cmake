# Channel labels: names, equality, copies and archives.
vk_add_gtest(NAME QLXSharedChannelLabelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ChannelLabelTest.cpp"
  LIBS QLXShared
  LABELS unit)

# The audio device model, channels, the default-output proxy and the output
# switcher against the PulseAudio server of the test services.
vk_add_gtest(NAME QLXSharedAudioDeviceTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AudioDeviceTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioChannelTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioMeteringThreadTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SoundflowerSwitcherTest.cpp"
  LIBS QLXShared
  LABELS audio
  TIMEOUT 120)

# They load sinks and switch the server's default output: one at a time.
set(vk_audiodevice_lock_file "${CMAKE_CURRENT_BINARY_DIR}/QLXSharedAudioDeviceTest_lock.cmake")
file(WRITE "${vk_audiodevice_lock_file}"
  "foreach(vk_test IN LISTS QLXSharedAudioDeviceTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RESOURCE_LOCK pulse_default_output)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_audiodevice_lock_file}")
