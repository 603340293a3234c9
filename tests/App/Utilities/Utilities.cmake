# Small utilities: dates on whole hours (also across daylight-saving changes),
# group fades, tinted images and the small controls.
vk_add_gtest(NAME AppUtilitiesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SmallUtilitiesTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

# The tab bar's button and the bordered container, drawn and read back.
vk_add_gtest(NAME AppTabAndBorderViewsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TabAndBorderViewsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

# The advanced settings' tab bar and the preset list's cells on the test X
# server (activation of windows, grabs of the toolbar): no other test of the
# server runs beside them.
vk_add_gtest(NAME AppSaneTabBarTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SaneTabBarTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui x11
  GUI
  RUN_SERIAL
  SERVER_BOUND)

# A sound on a chosen output (the test services' sinks, read from their
# monitors); the default output must stay quiet meanwhile.
vk_add_gtest(NAME AppDeviceSoundTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DeviceSoundTest.cpp"
  LIBS VortiqKelvaneApp PkgConfig::PULSE
  LABELS unit audio
  GUI
  RESOURCE_LOCK pulse_default_output pulse_microphone_feed
  TIMEOUT 120)
