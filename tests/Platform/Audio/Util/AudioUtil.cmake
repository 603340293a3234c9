# Stream formats, plane storage and the sample-time ring.
vk_add_gtest(NAME PlatformAudioUtilTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioUtilTest.cpp"
  LIBS PlatformAudio
  LABELS unit)
