# The recording controller's series queue: series shapes, cancellation, order
# and the main thread's rule, with real threads and time-outs.
vk_add_gtest(NAME RecordingSuperQueueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SuperQueueTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit
  TIMEOUT 180)

# ThreadSanitizer build of the series queue: its sources compiled into the
# test program with -fsanitize=thread (taking the place of the library's),
# the rest of the application's library, Qt and GoogleTest uninstrumented.
file(GLOB VK_SUPERQUEUE_TSAN_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/Vortiq-Kelvane/Main App/Recording/SuperQueue*.cpp")
vk_add_tsan_gtest(NAME SuperQueueTsanTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/SuperQueueTest.cpp"
    ${VK_SUPERQUEUE_TSAN_SOURCES}
    "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp"
  LIBS VortiqKelvaneApp GTest::gtest Threads::Threads
  DEFINITIONS VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")

# The live scene's overlays: fade timers, the key-press segment, click
# markers, the camera's placement and the overlays' repositioning.
vk_add_gtest(NAME RecordingLiveOverlayTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LiveOverlayTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit)

# The capture guide, the desktop cover and the recording message window on the
# test X server: colours read back from the screen, stacking from the server.
# They cover the screen and read it back: no other test of the X server runs
# beside them.
vk_add_gtest(NAME RecordingWindowsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingWindowsTest.cpp"
  LIBS VortiqKelvaneApp PkgConfig::XCB
  LABELS ui x11
  GUI
  RUN_SERIAL
  SERVER_BOUND
  TIMEOUT 120)

# The application's asset resolver over movies made by ffmpeg.
vk_add_gtest(NAME RecordingAssetResolverTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KelvaneAssetResolverTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit media)

# The mouse label's segment (text segments need the GUI's fonts).
vk_add_gtest(NAME RecordingLiveLabelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LiveOverlayLabelTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

# A click marker drawn off screen by the scene graph (Xvfb + Mesa).
vk_add_gtest(NAME RecordingClickMarkerDrawingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ClickMarkerDrawingTest.cpp"
  LIBS VortiqKelvaneApp PlatformGL
  LABELS "gl;x11"
  GUI)

# What the recording controller reads of and writes into presets: the capture
# guide's area and settings, the camera's picture-in-picture state.
vk_add_gtest(NAME RecordingPresetStateTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingPresetStateTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

# The live scene's fading text items in a scene (Xvfb and Mesa).
vk_add_gtest(NAME RecordingLiveTextItemsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LiveTextItemsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "ui;x11"
  GUI)

# Application sound from a preset on the test PulseAudio server (null sinks):
# the output switch and the capture object's application-sound input. It
# changes the server's default output: no other test of the sound server
# runs beside it.
vk_add_gtest(NAME RecordingAudioSetupTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingAudioSetupTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "audio"
  RUN_SERIAL
  SERVER_BOUND
  TIMEOUT 120)

# The capture object set up from a preset: writer inputs, frame duration, the
# start settings and the screen step on the test X server.
vk_add_gtest(NAME RecordingSessionSetupTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingSessionSetupTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "ui;x11"
  GUI
  TIMEOUT 120)

# The recording controller with its real capture object on the test X
# server: statuses, refused and failed starts, the finish path over movies
# made by ffmpeg, and an abort racing a series that waits for the main thread.
# The checks before a command (space, folder, device, accessibility) answer
# through stand-ins and record nothing; the one that takes the capture sink
# off the sound server runs apart from every other test of the services. The
# controller's own cases record in real time and count what was written:
# they run alone. One of them records the default preset through the
# application's area choice, driving the selection overlay.
vk_add_gtest(NAME RecordingControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingControllerTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "ui;x11;media"
  GUI
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^RecordCommandChecks\\.SpaceFolderDeviceAndAccessibilityAlerts$"
  SERVER_BOUND
  SERVER_BOUND_EXCEPT "^ControllerFixture\\."
  TIMEOUT 180)

# The live composition of a preset: its named segments, watermarks, iOS
# placeholder and the scene's online and offline forms (Xvfb + Mesa).
vk_add_gtest(NAME RecordingLiveSceneTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LiveSceneTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "gl;x11;ui"
  GUI
  TIMEOUT 180
  # The live scene starts the capture session and its sound.
  RESOURCE_LOCK pulse_default_output)

# The live frame road end to end: the X display captured, composed by the
# live scene, drawn by the drawing timer, read back and written as track
# "screen"; the movie decoded with FFmpeg. It records the screen: alone.
vk_add_gtest(NAME RecordingLiveFrameRoadTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LiveFrameRoadTest.cpp"
  LIBS VortiqKelvaneApp PkgConfig::FFMPEG
  LABELS "gl;x11;media"
  GUI
  RUN_SERIAL
  TIMEOUT 180)

# The drawing timer's pace, the per-buffer hook's routing and the processed
# microphone sound's times (the live scene on Xvfb + Mesa).
vk_add_gtest(NAME RecordingLiveFrameFeedTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LiveFrameFeedTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "gl;x11"
  GUI
  TIMEOUT 120
  # The live scene starts the capture session and its sound.
  RESOURCE_LOCK pulse_default_output)

# The microphone graph on the test PulseAudio server (null sinks): the
# microphone through the graph to the preview device and through the encoding
# tap into a movie, effects, level monitors, the preview device and a dead
# one, and stopping the graph while the tap runs. It listens to "speakers"
# and changes the server's default output: it runs alone (the formatting of
# rates does not).
vk_add_gtest(NAME AudioPlaythroughControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioPlaythroughControllerTest.cpp"
  LIBS VortiqKelvaneApp PkgConfig::PULSE
  LABELS "audio;media"
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^AudioFormattingTest\\."
  TIMEOUT 300)

# The microphone graph's encoding tap driven from a test thread standing in
# for the render thread, through the tap's queue into the recording
# controller's tap and a feeder standing in for the writer: every frame
# arrives unchanged and on time, the render thread allocates nothing, and a
# full ring drops and counts without waiting. The graph is built, never
# started (the controller needs the application object: GUI).
vk_add_gtest(NAME MicrophoneEncodingTapTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MicrophoneEncodingTapTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "audio"
  GUI
  TIMEOUT 180)


# The recording controller's control-panel answers and preset observation,
# and the developer statistics window over a running recording, with the
# real capture object on the test X server: no other test of the services
# runs beside them, and the case that records runs alone.
vk_add_gtest(NAME RecordingPresetObservationTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingPresetObservationTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "ui;x11;media"
  GUI
  RUN_SERIAL
  TIMEOUT 240
  SERVER_BOUND
  SERVER_BOUND_EXCEPT "^PresetObservation\\.TheDeveloperWindowShowsARunningRecording"
  PROCESS_PER_CASE)
