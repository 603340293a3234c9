# The audio engine's formats and its input queue.
vk_add_gtest(NAME QLXAudioStreamBasicDescriptionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAudioStreamBasicDescriptionTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)
