# The capture layer with synthetic devices: sessions, delivery, drops,
# geometry, levels.
vk_add_gtest(NAME PlatformCaptureTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureSessionTest.cpp"
  LIBS PlatformCapture
  LABELS unit
  TIMEOUT 60)

# The screen of the test X server grabbed over XShm; draws over the whole
# screen and moves the pointer.
vk_add_gtest(NAME PlatformCaptureScreenTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureScreenTest.cpp"
  LIBS PlatformCapture PkgConfig::XCB PkgConfig::FFMPEG
  LABELS x11
  TIMEOUT 60)
# Any window another test shows could land on the drawn pattern: run alone.
set(vk_capture_screen_serial_file "${CMAKE_CURRENT_BINARY_DIR}/PlatformCaptureScreenTest_serial.cmake")
file(WRITE "${vk_capture_screen_serial_file}"
  "foreach(vk_test IN LISTS PlatformCaptureScreenTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_capture_screen_serial_file}")

# A tone played into the test server's microphone feed, recorded through a
# session.
vk_add_gtest(NAME PlatformCaptureMicrophoneTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureMicrophoneTest.cpp"
  LIBS PlatformCapture PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_microphone_feed
  TIMEOUT 60)

# The audio preview output playing to the test server's speakers.
vk_add_gtest(NAME PlatformCaptureAudioPreviewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureAudioPreviewTest.cpp"
  LIBS PlatformCapture PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 60)

# Cameras through a recorded video device: formats, streaming, conversion,
# unplugging, and discovery without video nodes.
vk_add_gtest(NAME PlatformCaptureCameraTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureCameraTest.cpp"
  LIBS PlatformCapture PkgConfig::FFMPEG
  LABELS unit
  TIMEOUT 60)

# Preview layers of sessions, fed by synthetic cameras.
vk_add_gtest(NAME PlatformCapturePreviewLayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureVideoPreviewLayerTest.cpp"
  LIBS PlatformCapture
  LABELS unit
  TIMEOUT 60)
