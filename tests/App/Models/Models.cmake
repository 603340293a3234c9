# Recent recordings: the record and its archive, the list manager, re-encodes
# into real movies (ffmpeg), the progress they report.
vk_add_gtest(NAME RecentRecordingsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecentRecordingsTest.cpp"
  LIBS VortiqKelvaneApp
  OWN_TARGET
  LABELS unit x11 media
  TIMEOUT 180)
