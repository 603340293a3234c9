# What held modifier keys and shortcut keys mean while editing.
vk_add_gtest(NAME KeyModifiersTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyModifiersTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
