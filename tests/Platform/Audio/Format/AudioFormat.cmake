# Channel labels, channel-layout tables and mix maps of the audio format service.
vk_add_gtest(NAME PlatformAudioFormatTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioFormatTest.cpp"
  LIBS PlatformAudio
  LABELS unit)
