# The audio-unit wrappers: errors, formats and buffers; units and graphs
# rendered offline; the hardware I/O unit and a recorded tone through a graph
# against the test services' PulseAudio server.
vk_add_gtest(NAME QLXAudioTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/QLXAudioUtilsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/QLXAUClassTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/QLXMatrixMixerTest.cpp"
  LIBS QLXShared
  LABELS unit)

vk_add_gtest(NAME QLXAudioDeviceTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioDeviceTest.cpp"
  LIBS QLXShared PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_microphone_feed pulse_default_output
  TIMEOUT 120)
