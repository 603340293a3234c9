# Scheduled and completed recordings over displays given by the test.
vk_add_gtest(NAME ScheduledRecordingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScheduledRecordingTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit)
