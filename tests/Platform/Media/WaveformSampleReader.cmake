# Sound tracks read as 16-bit PCM for waveforms, from movies made with ffmpeg.
vk_add_gtest(NAME WaveformSampleReaderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/WaveformSampleReaderTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)
