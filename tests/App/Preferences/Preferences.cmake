# The application's preferences object against the real settings store (and
# the sound server, for the preview device it falls back to).
vk_add_gtest(NAME AppPreferencesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/VortiqKelvanePreferencesTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit audio)

# The preferences window's tabs, its warnings page and its Logging tab, on the
# test display, against the real settings stores and logging.
vk_add_gtest(NAME AppPreferencesTabsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PreferencesTabsTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI)

# The shortcut page typed into with real X key events; it pauses and grabs
# the global hot keys, so no other test of the X server runs beside it (the
# rules of an acceptable shortcut are plain arithmetic).
vk_add_gtest(NAME AppShortcutPreferencesTabTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ShortcutPreferencesTabTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS VortiqKelvaneApp Qt6::Test PkgConfig::XCB_INPUT
  LABELS unit ui x11
  GUI
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^ShortcutRecorderRules\\."
  SERVER_BOUND)
