# The hardware object wrappers: name tables, addresses, and every kind of
# call against the PulseAudio server of the test services.
vk_add_gtest(NAME QLXSharedCoreAudioTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CAAudioHardwareTest.cpp"
  LIBS QLXShared
  LABELS unit audio
  TIMEOUT 120)

set(vk_coreaudio_lock_file "${CMAKE_CURRENT_BINARY_DIR}/QLXSharedCoreAudioTest_lock.cmake")
file(WRITE "${vk_coreaudio_lock_file}"
  "foreach(vk_test IN LISTS QLXSharedCoreAudioTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RESOURCE_LOCK pulse_default_output)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_coreaudio_lock_file}")
