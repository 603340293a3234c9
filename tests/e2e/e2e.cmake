# End-to-end recordings: the capture object records the real X server and
# PulseAudio of the test services (screen, microphone and application sound
# through the output switcher's capture device) into movies that are read
# back with libavformat and the ffprobe command.
#
# The picture and the sounds come from a small client of the tests.
add_executable(vk_e2e_signal_client "${PROJECT_SOURCE_DIR}/tests/support/E2eSignalClient.cpp")
vk_target_defaults(vk_e2e_signal_client)
target_link_libraries(vk_e2e_signal_client PRIVATE PkgConfig::XCB PkgConfig::PULSE Threads::Threads)
set_target_properties(vk_e2e_signal_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

# The recordings switch the default output and keep a window on top of the
# screen they grab, so they run one at a time and never beside tests that
# change the server's monitors. They record in real time and count every
# frame grabbed late or dropped: on a test machine of two cores any other
# test running beside them takes the time the grabber and the encoder need,
# so they run alone (RUN_SERIAL), not merely one at a time.
vk_add_gtest(NAME E2eRecordingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/E2eRecordingTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/E2eRig.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/E2eMovieCheck.cpp"
  LIBS QLXAVFoundation VortiqAudioCapture PkgConfig::FFMPEG
  LABELS e2e
  RESOURCE_LOCK e2e_recording pulse_default_output x11_monitors
  TIMEOUT 240
  OWN_TARGET
  RUN_SERIAL)
add_dependencies(E2eRecordingTest vk_e2e_signal_client)
target_compile_definitions(E2eRecordingTest PRIVATE
  VK_E2E_SIGNAL_CLIENT="$<TARGET_FILE:vk_e2e_signal_client>")

# The application from a recording to a shared edit (the recording
# controller, the list, the editing window, the encode, an animated GIF and
# a second process reopening the list), read back with ffmpeg and ffprobe.
# It records in real time and switches the default output: alone. Its click
# check on made-up pictures touches nothing shared.
vk_add_gtest(NAME EditorEndToEndTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditorEndToEndTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/E2eRig.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/E2eMovieCheck.cpp"
  LIBS VortiqKelvaneApp QLXAVFoundation VortiqAudioCapture PkgConfig::FFMPEG
  LABELS e2e
  GUI
  RESOURCE_LOCK e2e_recording pulse_default_output x11_monitors
  TIMEOUT 600
  OWN_TARGET
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^EditorEndToEndClickCheck\\.")
add_dependencies(EditorEndToEndTest vk_e2e_signal_client)
target_compile_definitions(EditorEndToEndTest PRIVATE
  VK_E2E_SIGNAL_CLIENT="$<TARGET_FILE:vk_e2e_signal_client>")

# The real program from outside, on the test services: its global shortcuts
# pressed through XTest, its status read on the session bus, its movie read
# back with ffprobe and ffmpeg, its quit and settings. It takes the
# program's bus name, records the screen and switches the default output:
# alone.
vk_add_gtest(NAME ProgramEndToEndTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ProgramEndToEndTest.cpp"
  LIBS Qt6::DBus
  LABELS e2e
  GUI
  RESOURCE_LOCK e2e_recording pulse_default_output x11_monitors vk_url_events_bus_name
  TIMEOUT 300
  OWN_TARGET
  RUN_SERIAL)
add_dependencies(ProgramEndToEndTest vortiq-kelvane vk_e2e_signal_client)
target_compile_definitions(ProgramEndToEndTest PRIVATE VK_PROGRAM="$<TARGET_FILE:vortiq-kelvane>"
  VK_E2E_SIGNAL_CLIENT="$<TARGET_FILE:vk_e2e_signal_client>")

# The recording controller driven by the application's record and stop
# commands with a preset from the presets file: clicks and keys injected
# through XTest, both sounds, the movie read back with FFmpeg and ffprobe, the
# archives with our unarchiver and plistutil. It records in real time,
# injects input and switches the default output: alone.
vk_add_gtest(NAME RecordingControllerEndToEndTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingControllerEndToEndTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/E2eRig.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/E2eMovieCheck.cpp"
          "${PROJECT_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
          "${PROJECT_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS VortiqKelvaneApp QLXAVFoundation VortiqAudioCapture PkgConfig::FFMPEG PkgConfig::XCB_INPUT
  LABELS e2e
  GUI
  RESOURCE_LOCK e2e_recording pulse_default_output x11_monitors
  TIMEOUT 300
  OWN_TARGET
  RUN_SERIAL)
add_dependencies(RecordingControllerEndToEndTest vk_e2e_signal_client)
target_compile_definitions(RecordingControllerEndToEndTest PRIVATE
  VK_E2E_SIGNAL_CLIENT="$<TARGET_FILE:vk_e2e_signal_client>")
