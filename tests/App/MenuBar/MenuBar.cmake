# The tray status item: its picture by pixel, its time text, the preference
# that shows it, and the menu items' shortcuts.
vk_add_gtest(NAME AppMenuBarControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MenuBarControllerTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

# With a real system tray (trayer) coming and going on the test X server: the
# tray is the X server's, so no other test of the server runs beside them.
vk_add_gtest(NAME AppMenuBarTrayTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MenuBarTrayTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui x11
  GUI
  RUN_SERIAL
  SERVER_BOUND)
