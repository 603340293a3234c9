# The audio engine's formats and its input queue.
vk_add_gtest(NAME QLXAudioStreamBasicDescriptionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioStreamBasicDescriptionTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)

vk_add_gtest(NAME QLXAudioBufferListRingBufferTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioBufferListRingBufferTest.cpp"
  LIBS QLXSharedModern
  LABELS unit audio
  TIMEOUT 120)

vk_add_gtest(NAME QLXMatrixMixMapTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXMatrixMixMapTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)

vk_add_gtest(NAME QLXAudioChannelLayoutTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioChannelLayoutTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)

vk_add_gtest(NAME QLXAudioFormatTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioFormatTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)

vk_add_gtest(NAME QLXCMSampleBufferTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXCMSampleBufferTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)

# The audio engine against the test services' PulseAudio server.
vk_add_gtest(NAME QLXAudioEngineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioEngineTest.cpp"
  LIBS QLXSharedModern PkgConfig::PULSE
  LABELS audio
  TIMEOUT 180)

vk_add_gtest(NAME QLXAudioEffectEditorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioEffectEditorTest.cpp"
  LIBS QLXSharedModern
  LABELS unit ui
  GUI
  TIMEOUT 60)
