# A full-HD screen and the microphone recorded through the capture object
# and through the application's recording controller (live scene, pointer,
# clicks and keys), each beside the ffmpeg command recording the same display
# and source (needs the test services; the signal client of the end-to-end
# tests draws the screen, XTest gives the input).
# It borrows the tests' helpers, so it is built with the tests only.
if(TARGET vk_test_support AND TARGET vk_e2e_signal_client)
vk_add_benchmark(NAME RecordingBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingBenchmark.cpp"
          "${PROJECT_SOURCE_DIR}/tests/e2e/E2eRig.cpp"
          "${PROJECT_SOURCE_DIR}/tests/e2e/E2eMovieCheck.cpp"
          "${PROJECT_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
  LIBS VortiqKelvaneApp QLXAVFoundation VortiqAudioCapture PkgConfig::FFMPEG PkgConfig::XCB_INPUT vk_test_support
  GUI)
add_dependencies(RecordingBenchmark vk_e2e_signal_client)
target_compile_definitions(RecordingBenchmark PRIVATE
  VK_E2E_SIGNAL_CLIENT="$<TARGET_FILE:vk_e2e_signal_client>")
endif()
