# The capture layer with synthetic devices: sessions, delivery, drops,
# geometry, levels.
vk_add_gtest(NAME PlatformCaptureTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureSessionTest.cpp"
  LIBS PlatformCapture
  LABELS unit
  TIMEOUT 60)

# The screen of the test X server grabbed over XShm; draws over the whole
# screen and moves the pointer, and counts the frames of two-second grabs
# (two busy runs beside it left one frame of ten): alone.
vk_add_gtest(NAME PlatformCaptureScreenTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureScreenTest.cpp"
  LIBS PlatformCapture PkgConfig::XCB PkgConfig::FFMPEG
  LABELS x11
  TIMEOUT 60
  RUN_SERIAL)
# Any window another test shows could land on the drawn pattern: run alone.

# A tone played into the test server's microphone feed, recorded through a
# session.
vk_add_gtest(NAME PlatformCaptureMicrophoneTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureMicrophoneTest.cpp"
  LIBS PlatformCapture PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_microphone_feed
  TIMEOUT 60)

# A steady tone played into the capture device's null sink, recorded from
# its monitor: no gaps and no sound dropped.
vk_add_gtest(NAME PlatformCaptureMonitorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureMonitorTest.cpp"
  LIBS PlatformCapture PlatformAudio PkgConfig::PULSE
  LABELS audio
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 90)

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

# The microphone's clock kept on the host clock: simulated cards off by
# 300 ppm over an hour, holes, stamps that jitter; and its ring lapped by a
# writer thread.
vk_add_gtest(NAME PlatformCaptureClockTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureClockAlignerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/CaptureMicrophoneRingTest.cpp"
  LIBS PlatformCapture
  LABELS unit
  TIMEOUT 60)

# Movies written by the movie-file output from scripted devices, decoded
# with FFmpeg: where each track starts, and the tracks' names.
vk_add_gtest(NAME PlatformCaptureMovieFileTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureMovieFileOutputTest.cpp"
  LIBS PlatformCapture PkgConfig::FFMPEG
  LABELS unit
  TIMEOUT 90)

# Devices coming and going: recorded cameras through the notifier's lister,
# sources loaded into and unloaded from the test sound server.
vk_add_gtest(NAME PlatformCaptureDeviceChangeTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureDeviceChangeTest.cpp"
  LIBS PlatformCapture
  LABELS audio
  TIMEOUT 60)

# A minute of real recording from two pipe sources of the test sound server
# fed 300 ppm fast and 300 ppm slow: the clicks stay with their flashes. It
# keeps the server busy for a minute: not beside the microphone feed's tests.
vk_add_gtest(NAME PlatformCaptureMicrophoneDriftTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureMicrophoneDriftTest.cpp"
  LIBS PlatformCapture
  LABELS audio
  RESOURCE_LOCK pulse_microphone_feed
  TIMEOUT 180)
