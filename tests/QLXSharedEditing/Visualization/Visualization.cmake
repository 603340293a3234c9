# Key-press strings, the keyboard animation manager, and cursor and click
# visualisation, over recorders that went through their own archive.
vk_add_gtest(NAME KeypressVisualizationTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/KeypressStringConstuctorTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/KeyboardAnimationManagerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MouseVisualizationTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VisualizationTestEvents.h"
  LIBS QLXSharedEditing
  LABELS unit tsan
  TIMEOUT 60)
