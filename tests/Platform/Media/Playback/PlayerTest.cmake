# Players of compositions, their pull video outputs and the display link.
vk_add_gtest(NAME PlayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PlayerTest.cpp"
  LIBS PlatformPlayback
  LABELS media
  TIMEOUT 300)

# The sound of compositions, rendered and played to the null sink "speakers".
vk_add_gtest(NAME PlayerSoundTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PlayerSoundTest.cpp"
  LIBS PlatformPlayback PkgConfig::PULSE
  LABELS media audio
  RESOURCE_LOCK pulse_default_output
  RUN_SERIAL_MATCHING "PlayerSound.*"
  TIMEOUT 300)

# Export sessions: M4A of a mixed composition, pass-through movies.
vk_add_gtest(NAME ExportSessionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ExportSessionTest.cpp"
  LIBS PlatformPlayback
  LABELS media
  TIMEOUT 300)
