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
