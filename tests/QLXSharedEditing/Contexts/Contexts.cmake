# The editing contexts over a real project scene: crop applied, cancelled,
# refused and reset with the project's crop and undo checked.
vk_add_gtest(NAME CropContextTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CropContextTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../OSG/OSGSceneViewTestSupport.h"
  LIBS QLXSharedEditing Qt6::Test
  LABELS "gl;x11;ui"
  GUI
  TIMEOUT 120)

# The other editing contexts and the editing alert, driven by keys and clicks.
vk_add_gtest(NAME EditingContextsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditingContextsTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 60)
