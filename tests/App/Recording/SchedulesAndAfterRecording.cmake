# Scheduled recordings on a manual clock and the after-recording workflow on
# movies made by ffmpeg.
vk_add_gtest(NAME SchedulesAndAfterRecordingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SchedulesAndAfterRecordingTest.cpp"
  LIBS VortiqKelvaneApp
  GUI
  OWN_TARGET
  LABELS unit x11 media ui
  TIMEOUT 180
  # Its countdowns may beep on the default output.
  RESOURCE_LOCK pulse_default_output)
