# The properties panel of the editing window and the live preview: sections
# chosen for real selections (a movie made by ffmpeg included), the double
# click, the contextual menu, the font changes and the panel's window.
vk_add_gtest(NAME AppPropertiesPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropertiesPanelTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11 media
  GUI
  TIMEOUT 180)

# How the properties panel looks, themes on and off, at scale 1 and 2,
# against committed pictures (tests/fixtures/references).
vk_add_gtest(NAME AppPropertiesPanelLookTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropertiesPanelLookTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11
  GUI
  TIMEOUT 120)
