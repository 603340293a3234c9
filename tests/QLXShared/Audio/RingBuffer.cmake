# The frame-counting ring buffer of the audio engine's input queue.
vk_add_gtest(NAME QLXRingBufferTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RingBufferTest.cpp"
  LIBS QLXShared
  LABELS unit)
