# The window theme table, its white variant, colour sets, title-bar drawing
# and images (offscreen, drawn into images).
vk_add_gtest(NAME BlackWindowThemeTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/WindowThemeTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/HUDThemeTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
# Undo tracking of the light cells through real mouse gestures.
vk_add_gtest(NAME BlackWindowUndoTrackingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/UndoTrackingTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
# The dark control cells: geometry tables, drawing into images, gestures.
vk_add_gtest(NAME BlackWindowCellsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BlackButtonCellTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/BlackTextFieldCellTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BlackSliderStepperResetCellTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BlackPopupDisclosureSegmentCellTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BlackWindowConversionTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
# The dark views: etched lines, bars, scrollers, wells, bindings.
vk_add_gtest(NAME BlackWindowViewsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BlackViewsTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI
  AUTOMOC)
# The dark window and panel on the title-bar window.
vk_add_gtest(NAME BlackWindowPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BlackWindowPanelTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
