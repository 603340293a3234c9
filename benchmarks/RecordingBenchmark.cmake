# A full-HD screen and the microphone recorded through the capture object,
# beside the ffmpeg command recording the same display and source (needs the
# test services; the signal client of the end-to-end tests draws the screen).
# It borrows the tests' helpers, so it is built with the tests only.
if(TARGET vk_test_support AND TARGET vk_e2e_signal_client)
vk_add_benchmark(NAME RecordingBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecordingBenchmark.cpp"
          "${PROJECT_SOURCE_DIR}/tests/e2e/E2eRig.cpp"
          "${PROJECT_SOURCE_DIR}/tests/e2e/E2eMovieCheck.cpp"
  LIBS QLXAVFoundation VortiqAudioCapture PkgConfig::FFMPEG vk_test_support)
add_dependencies(RecordingBenchmark vk_e2e_signal_client)
target_compile_definitions(RecordingBenchmark PRIVATE
  VK_E2E_SIGNAL_CLIENT="$<TARGET_FILE:vk_e2e_signal_client>")
endif()
