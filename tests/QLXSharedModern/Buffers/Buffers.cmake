# Sample-buffer wrapper, buffer utilities and texture cache (uploads read back on Xvfb/Mesa).
vk_add_gtest(NAME QLXSampleBufferTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXSampleBufferTest.cpp"
  LIBS QLXSharedModern
  LABELS unit gl x11
  GUI)
# The counting allocator and the buffer monitor.
vk_add_gtest(NAME BufferMonitorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BufferMonitorTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
