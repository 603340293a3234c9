# The properties panel of the editing window and the live preview: sections
# chosen for real selections (a movie made by ffmpeg included), the double
# click, the contextual menu, the font changes and the panel's window.
vk_add_gtest(NAME AppPropertiesPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropertiesPanelTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11 media
  GUI
  TIMEOUT 180)
