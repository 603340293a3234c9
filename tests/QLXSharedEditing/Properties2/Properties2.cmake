# The inspector's bound panel on the test X server: bindings to a selection
# and one undo step per continuous edit, driven by real mouse and key events.
vk_add_gtest(NAME BoundPropertiesPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BoundPropertiesPanelTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)

# The inspector panel's sections for a selection, their resets and the window.
vk_add_gtest(NAME XIBPropertiesPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/XIBPropertiesPanelTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)

# The Geometry section over real segments, driven by keys and clicks.
vk_add_gtest(NAME GeometrySectionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GeometrySectionTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)

# The style, fade, volume, key-press and click-animation sections over real
# segments, driven by mouse and key events.
vk_add_gtest(NAME InspectorSectionsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/InspectorSectionsTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)

# The Text section over text and key-press segments, its edits read back
# from the text item's bitmap.
vk_add_gtest(NAME TextSectionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TextSectionTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../OSG/MediaItems/MediaItemTestScene.h"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)

# The Transition section over real transition segments: rows per kind, the
# multiple-kinds warning, and a kind or parameter choice as one undo step.
vk_add_gtest(NAME TransitionSectionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionSectionTest.cpp"
  LIBS QLXSharedEditing Qt6::Test
  LABELS ui x11
  GUI
  TIMEOUT 120)
