# Start-up and quit of the application shell, its menus, main window and
# preset list. No other test of the services runs beside them: every launch
# grabs the global shortcuts on the test X server and opens the sound
# devices, and the cases look at the active window and keyboard focus.
# The folders, the animation's arithmetic, the key hook's rows, the record
# button drawn into an image and the window placement launch nothing and
# look at no focus.
vk_add_gtest(NAME AppShellTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AppShellTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetListTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui x11 audio
  GUI
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^(AppFoldersTest|RecordingAnimationTest|KelvaneAppKeyHookTest|RecordButtonTest|MainWindowPlacementTest)\\."
  SERVER_BOUND)

# The real program quits cleanly on SIGTERM and SIGINT: exit status 0 within
# 10 s, with the settings stored. The program grabs the global shortcuts and
# takes its bus name: no other test of the services runs beside it.
add_test(NAME AppShell.QuitsOnTerminationSignals
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/quit-on-signal.sh" "$<TARGET_FILE:vortiq-kelvane>")
set_tests_properties(AppShell.QuitsOnTerminationSignals PROPERTIES
  LABELS "unit;e2e"
  VK_SERVER_BOUND TRUE
  TIMEOUT 90)

# One instance: this test takes the program's bus name and the real program,
# started a second time, hands its files and address over and ends; the
# staged desktop entry passes desktop-file-validate. No other test of the
# services runs beside it: the bus name is the session's.
vk_add_gtest(NAME AppSingleInstanceTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit e2e x11
  GUI
  RUN_SERIAL
  SERVER_BOUND
  TIMEOUT 120)

# The main window's banners on the desktop: a real notification server
# (dunst) on the test bus, and a fake one that presses a notice's button.
# Both take the notifications name. It makes the whole main window, which
# sets the sound output up as the application does: apart from every other
# test of the services, as the main window's own test.
vk_add_gtest(NAME AppDesktopNoticesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DesktopNoticesTest.cpp"
  LIBS VortiqKelvaneApp Qt6::DBus
  LABELS unit ui
  GUI
  RESOURCE_LOCK vk_desktop_notifications
  TIMEOUT 120
  RUN_SERIAL
  SERVER_BOUND)
