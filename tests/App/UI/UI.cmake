# The main window's notice banners and their list, the progress sheet and the
# progress button, laid out and drawn.
vk_add_gtest(NAME AppNotificationsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/NotificationsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

vk_add_gtest(NAME AppProgressViewsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ProgressViewsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)

# The developer statistics window over small projects of the shared preset
# manager (kept in the test's own data folder).
vk_add_gtest(NAME AppDeveloperWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DeveloperStatisticsWindowTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui
  GUI)
