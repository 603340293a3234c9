# The editor's commands on real recordings (ffmpeg movies): cut, copy, paste
# and delete through the X clipboard, time-span cuts and the media reset.
vk_add_gtest(NAME EditorModelCommandsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditorModelCommandsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11 media
  GUI
  TIMEOUT 300)
