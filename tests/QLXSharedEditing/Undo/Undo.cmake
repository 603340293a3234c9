# The projects' undo manager: empty outermost groups leave no step.
vk_add_gtest(NAME QLXUndoManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXUndoManagerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
