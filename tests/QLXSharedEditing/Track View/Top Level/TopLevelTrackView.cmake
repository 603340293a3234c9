# The timeline's top view with real events: clicks, drags, rubber band,
# swipes, pinches, drag hint, context menu and drops.
vk_add_gtest(NAME TopLevelTrackViewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TopLevelTrackViewTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui media x11
  TIMEOUT 120)
