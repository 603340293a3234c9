# The application's preferences object against the real settings store (and
# the sound server, for the preview device it falls back to).
vk_add_gtest(NAME AppPreferencesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/VortiqKelvanePreferencesTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit audio)
