# Scrolling the timeline to segments an edit selected for the user.
vk_add_gtest(NAME ScrollToSelectionManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScrollToSelectionManagerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
