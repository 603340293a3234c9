# The audio hardware layer against the PulseAudio server of the test services:
# devices, properties, listeners, volumes and I/O procedures.
vk_add_gtest(NAME PlatformAudioHardwareTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioHardwareTest.cpp"
  LIBS PlatformAudio
  LABELS audio
  TIMEOUT 120)

# These tests load sinks and change the server's default output: one at a time.
set(vk_audio_lock_file "${CMAKE_CURRENT_BINARY_DIR}/PlatformAudioHardwareTest_lock.cmake")
file(WRITE "${vk_audio_lock_file}"
  "foreach(vk_test IN LISTS PlatformAudioHardwareTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RESOURCE_LOCK pulse_default_output)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_audio_lock_file}")
