# Transitions in a group: validation, creation, paste, repair, undo and archives.
vk_add_gtest(NAME GroupTransitionsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GroupTransitionsTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
