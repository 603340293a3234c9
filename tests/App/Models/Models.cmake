# Recent recordings: the record and its archive, the list manager, re-encodes
# into real movies (ffmpeg), the progress they report.
vk_add_gtest(NAME RecentRecordingsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecentRecordingsTest.cpp"
  LIBS VortiqKelvaneApp
  OWN_TARGET
  LABELS unit x11 media
  TIMEOUT 180)
# Re-encodes through the real scene encoder, decoded again by FFmpeg.
vk_add_gtest(NAME RecentRecordingSceneEncoderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecentRecordingSceneEncoderTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS "gl;x11;media;slow"
  GUI
  TIMEOUT 600)
