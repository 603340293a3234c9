# What held modifier keys and shortcut keys mean while editing.
vk_add_gtest(NAME KeyModifiersTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyModifiersTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# The tool palette and its items on the test X server: selection by real
# clicks, layout formats and frames, redraw coalescing and the items' drawing.
vk_add_gtest(NAME ToolPaletteTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ToolPaletteTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)

# The cut animation: the pieces' paths and spin limits, the fade and the end.
vk_add_gtest(NAME CutAnimatorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CutAnimatorTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 60)
