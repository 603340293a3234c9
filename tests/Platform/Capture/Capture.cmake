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
  LIBS PlatformCapture PkgConfig::XCB
  LABELS x11
  TIMEOUT 60)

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
