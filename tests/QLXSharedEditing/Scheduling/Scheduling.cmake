# Scheduled and completed recordings over displays given by the test.
vk_add_gtest(NAME ScheduledRecordingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScheduledRecordingTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  OWN_TARGET)
target_compile_definitions(ScheduledRecordingTest PRIVATE
  VK_SCHEDULING_ARCHIVES="${CMAKE_CURRENT_LIST_DIR}/Archives")
