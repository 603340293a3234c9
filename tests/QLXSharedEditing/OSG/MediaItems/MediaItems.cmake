# Scene items without drawing: node graph, vertex arrays, transforms,
# opacity, observation of the segment, shader text and uniforms, the colour
# table, visibility and time tests.
vk_add_gtest(NAME BaseOSGMediaItemTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BaseOSGMediaItemTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 120)
# Scene items drawn off-screen on the test X server's Mesa and read back.
vk_add_gtest(NAME OSGMediaItemRenderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGMediaItemRenderTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
  LIBS QLXSharedEditing PlatformGL PkgConfig::LCMS2
  LABELS "gl;x11"
  GUI
  TIMEOUT 120)
# Items painted into bitmaps (shapes, text, pictures), probed in the bitmap.
vk_add_gtest(NAME OSGBitmapItemsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGBitmapItemsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS x11
  GUI
  TIMEOUT 120)
# The crop-area item and the key-press item over a real recording's keys.
vk_add_gtest(NAME OSGOverlayItemsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGOverlayItemsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
          "${CMAKE_CURRENT_LIST_DIR}/../../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS "x11;media"
  GUI
  TIMEOUT 120)
# The handles' callbacks (move, rotate, turn-and-lengthen) fed synthetic
# drags on a real scene, with their undo steps.
vk_add_gtest(NAME DraggerCallbacksTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DraggerCallbacksTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 120)
# The video item over its segment's player, drawn off-screen from a numbered
# movie and read back.
vk_add_gtest(NAME OSGVideoItemTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGVideoItemTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
          "${CMAKE_CURRENT_LIST_DIR}/../../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing PlatformGL
  LABELS "gl;x11;media"
  GUI
  TIMEOUT 180)
# The screencast item's recorded pointer over stand-in cursor records.
vk_add_gtest(NAME OSGScreencastPointerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGScreencastPointerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The screencast item's click animations over a recording with button presses.
vk_add_gtest(NAME OSGScreencastClicksTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGScreencastClicksTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
          "${CMAKE_CURRENT_LIST_DIR}/../../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS "x11;media"
  GUI
  TIMEOUT 120)
# The live items (sampled frames, the live screen with its cover and pointer)
# drawn off-screen and read back; the pointer case moves the server's real
# pointer, so no other test of the X server runs beside it.
vk_add_gtest(NAME OSGLiveItemsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGLiveItemsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
          "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
          "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedEditing PlatformGL PkgConfig::XCB_INPUT
  LABELS "gl;x11"
  GUI
  TIMEOUT 120
  RUN_SERIAL_MATCHING "LivePointer"
  SERVER_BOUND)
# The item-bound animation callbacks (touch paths in segment time, block
# callbacks, the block dragger callback's undo) on a real scene's items.
vk_add_gtest(NAME ItemAnimationCallbacksTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ItemAnimationCallbacksTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# Gesture items: touches, their stepped paths, fades and sizes, and the
# touches drawn off-screen and read back.
vk_add_gtest(NAME OSGGestureItemTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGGestureItemTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/MediaItemTestScene.h"
  LIBS QLXSharedEditing
  LABELS x11
  GUI
  TIMEOUT 120)
