# The editing contexts over a real project scene: crop applied, cancelled,
# refused and reset with the project's crop and undo checked.
vk_add_gtest(NAME CropContextTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CropContextTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../OSG/OSGSceneViewTestSupport.h"
  LIBS QLXSharedEditing Qt6::Test
  LABELS "gl;x11;ui"
  GUI
  TIMEOUT 120)
