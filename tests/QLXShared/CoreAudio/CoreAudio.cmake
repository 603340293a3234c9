# The hardware object wrappers: name tables, addresses, and every kind of
# call against the PulseAudio server of the test services.
vk_add_gtest(NAME QLXSharedCoreAudioTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CAAudioHardwareTest.cpp"
  LIBS QLXShared
  LABELS unit audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
