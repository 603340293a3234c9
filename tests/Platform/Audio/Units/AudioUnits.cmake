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
  TIMEOUT 120)
# Playing a tone and listening for it on the sink's monitor: anything else
# the sound server does at the time (other tests' streams starting and
# stopping, sinks coming and going) can keep the tone from the monitor, so
# that case runs alone.
set(vk_hardware_io_serial_file "${CMAKE_CURRENT_BINARY_DIR}/PlatformHardwareIOUnitTest_serial.cmake")
file(WRITE "${vk_hardware_io_serial_file}"
  "foreach(vk_test IN LISTS PlatformHardwareIOUnitTest_TESTS)\n"
  "  if(vk_test MATCHES \"PlaysToTheSpeakers\")\n"
  "    set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_hardware_io_serial_file}")
