# Trashing files with undo, in a temporary home folder.
vk_add_gtest(NAME ModernTrashTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrashTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
