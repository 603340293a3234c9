# Text fitting measured with the installed DejaVu fonts.
vk_add_gtest(NAME QLXSharedFontSizingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FontSizingTest.cpp"
  LIBS QLXShared
  LABELS ui
  GUI)

# The shared font panel: the selection's font shown, the user's change applied.
vk_add_gtest(NAME QLXSharedFontPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SharedFontPanelTest.cpp"
  LIBS QLXShared
  LABELS ui
  GUI)
