# Touch gestures and their loader, in private data folders; the loader copies
# the ready-made gestures from the build's resource folder.
vk_add_gtest(NAME GestureTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/GestureTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GestureLoaderTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GestureDataFolder.h"
  LIBS QLXSharedEditing
  LABELS unit tsan
  TIMEOUT 60)
