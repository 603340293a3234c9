# Text fitting measured with the installed DejaVu fonts.
vk_add_gtest(NAME QLXSharedFontSizingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FontSizingTest.cpp"
  LIBS QLXShared
  LABELS ui
  GUI)
