# The selection handles' scene-graph pieces: names, pictures, the pick disc,
# the stencil blob and rescaling for another backing scale.
vk_add_gtest(NAME OSGConfigTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGConfigTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# Snapping of dragged points over a real scene's items, with the modifier
# keys pressed on the test X server (seen by every program, so no other test
# of the server runs beside it).
vk_add_gtest(NAME SnappingManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SnappingManagerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../MediaItems/MediaItemTestScene.h"
          "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
          "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedEditing PkgConfig::XCB_INPUT
  LABELS "x11;ui"
  GUI
  TIMEOUT 60
  RUN_SERIAL
  SERVER_BOUND)
# The move handle over a real scene: picked through the camera, dragged by
# window positions, moving its item through the item's move callback, with
# snapping while Control is held on the test X server (so no other test of
# the server runs beside it).
vk_add_gtest(NAME CameraPlaneTranslate2DDraggerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CameraPlaneTranslate2DDraggerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../MediaItems/MediaItemTestScene.h"
          "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
          "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedEditing PkgConfig::XCB_INPUT
  LABELS "x11;ui"
  GUI
  TIMEOUT 60
  RUN_SERIAL
  SERVER_BOUND)
# The scale, rotate and line-end handles picked through a camera and dragged
# by window positions, the rotate handle turning a real scene's item.
vk_add_gtest(NAME PlaneHandleDraggersTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PlaneHandleDraggersTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../MediaItems/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The item manipulator: which handles are present, their placing over the
# item, and events from the picker routed to the handle under the pointer.
vk_add_gtest(NAME TranslateScalePlaneDraggerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TranslateScalePlaneDraggerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../MediaItems/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The shape creation dragger driven through its event entry.
vk_add_gtest(NAME ShapeCreateDraggerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ShapeCreateDraggerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The handles of a line of points over a real line of points.
vk_add_gtest(NAME LineDraggerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LineDraggerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
