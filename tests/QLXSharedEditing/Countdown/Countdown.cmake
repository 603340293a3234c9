# The countdown before a recording on the test X server: its ticks, beeps and
# completion over time, its window and its picture at given instants. The
# beeps of the rows with sounds play on the default output. The case that
# reads its window back from the screen runs apart from the other tests of the
# X server (a window of theirs could cover it).
vk_add_gtest(NAME CountdownTimerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CountdownTimerTest.cpp"
  LIBS QLXSharedEditing
  LABELS ui x11
  GUI AUTOMOC
  RESOURCE_LOCK pulse_default_output
  RUN_SERIAL_MATCHING RefusesATimeBelowOneAndPlacesItsWindow
  SERVER_BOUND
  TIMEOUT 180)

# The beep on the speakers' monitor; owns the default output.
vk_add_gtest(NAME CountdownBeepTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CountdownBeepTest.cpp"
  LIBS QLXSharedEditing PkgConfig::PULSE
  LABELS ui audio
  GUI
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
