# The scene: construction, roots, synchronisation with the project, the
# segment-to-item map and its removals, also with real threads.
vk_add_gtest(NAME OSGBasicSceneTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGBasicSceneTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneTestItems.h"
  LIBS QLXSharedEditing
  LABELS unit tsan
  TIMEOUT 120)
# The scene-graph toolbox: search, images, textures and quad geometry, the
# trusted plug-in folder, cameras, conversions, buffers, shaders and
# encoding rectangles.
vk_add_gtest(NAME OSGUtilsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGUtilsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGUtilsCamerasTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The scene's overlay camera and alignment grid, traversed without drawing.
vk_add_gtest(NAME HUDTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/HUDTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The canvas quad, the render-to-texture pool, the active camera and vector
# conversion.
vk_add_gtest(NAME OSGCanvasGeometryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGCanvasGeometryTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The embedded renderer on the test X server's Mesa: frames rendered into
# its off-screen texture and read back, target switches, context hand-back
# the frame rate, and a scene drawn while another thread synchronises it.
vk_add_gtest(NAME OSGEmbeddedRendererTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGEmbeddedRendererTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneTestItems.h"
  LIBS QLXSharedEditing PlatformGL
  LABELS "gl;x11"
  GUI
  TIMEOUT 120)
# Context managers shared per pixel format, and matrices stored as bytes.
vk_add_gtest(NAME SharedGLContextFactoryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SharedGLContextFactoryTest.cpp"
  LIBS QLXSharedEditing PlatformGL
  LABELS "gl;x11"
  GUI
  TIMEOUT 120)
# A scene view's off-screen path on the test X server's Mesa: the four
# quadrant project read back one frame behind into target pixel buffers.
vk_add_gtest(NAME OSGPostRenderReadbackTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGPostRenderReadbackTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneViewTestSupport.h"
  LIBS QLXSharedEditing PlatformGL
  LABELS "gl;x11"
  GUI
  TIMEOUT 120)
# The host view on the test X server: the quadrant project drawn in the
# widget (also after docking it elsewhere), idle scenes, and Qt events
# against the scene graph's event queue and the delegate.
find_package(Qt6 REQUIRED COMPONENTS Test)
vk_add_gtest(NAME OSGHostViewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGHostViewTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneViewTestSupport.h"
  LIBS QLXSharedEditing PlatformGL Qt6::Test
  LABELS "gl;x11;ui"
  GUI
  TIMEOUT 120)
# The view controller's cameras and canvas arithmetic, the OpenGL view's
# reshape rules and the pan/zoom frusta.
vk_add_gtest(NAME OSGViewControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGViewControllerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneViewTestSupport.h"
  LIBS QLXSharedEditing PlatformGL Qt6::Test
  LABELS "gl;x11"
  GUI
  TIMEOUT 120
  # The coalescing case counts reshapes after a resize of a shown window; on
  # a crowded X server the window's resize can come back late and count. It
  # counts right after the resize, a race with the server's answer that a
  # busy machine can lose, so it runs alone.
  RUN_SERIAL_MATCHING ReshapesWithinTwoPixels)
# The project scene on the test X server's Mesa: the item chosen for each
# segment kind, offline frames read back one behind, the cover, live nodes,
# and a numbered movie playing against the scene's clock.
vk_add_gtest(NAME OSGProjectSceneTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGProjectSceneTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneThreadsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneViewTestSupport.h"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing PlatformGL PkgConfig::PULSE Qt6::Test
  LABELS "gl;x11;media;audio"
  GUI
  # The movies it plays are heard on the default output.
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 180
  PROCESS_PER_CASE)
# The scene view's editing through real mouse events on the host view:
# picking and Shift-selection, a corner handle resize, and shapes and arrows
# dragged out in creation mode.
vk_add_gtest(NAME SceneEditingCallbacksTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneEditingCallbacksTest.cpp"
  LIBS QLXSharedEditing
  LABELS "gl;x11"
  GUI
  TIMEOUT 120)
# The project scene's alignment grid drawn in its host view on the test X
# server's Mesa and read back from the widget.
vk_add_gtest(NAME SceneGridOverlayTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneGridOverlayTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OSGSceneViewTestSupport.h"
  LIBS QLXSharedEditing PlatformGL Qt6::Test
  LABELS "gl;x11;ui"
  GUI
  TIMEOUT 120)
# The project scene's sound rebuilt from its media after an edit, exported
# and decoded with FFmpeg, and rebuilds cancelled before and while they wait.
vk_add_gtest(NAME AudioReconstructionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioReconstructionTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing PlatformGL Qt6::Test
  LABELS "gl;x11;media;audio"
  GUI
  TIMEOUT 120)


# ThreadSanitizer build of the project scene's threads case (segments removed
# while another thread synchronises and frames are encoded). Compiled into the
# test program with -fsanitize=thread: the scene's construction,
# synchronisation, removals, encoding and sound rebuild requests, the host
# view's, view controller's and embedded renderer's frame path with its
# read-back, the project model the case changes and the synchronisation reads
# (the project's and group's removal and member queries, the segments' ranges,
# the model lock) and the redraw reasons the removals queue. Only sources the
# case reaches, so that the program stays one cheap unit. It links the editing
# library's interposable copy, so these definitions also serve the library's
# own calls (the group's removal announcement reaching the scene, say) and the
# model lock is one; the rest of the library, OpenSceneGraph, Mesa, Qt and
# GoogleTest stay uninstrumented (a race inside those is not seen).
set(VK_SCENE_TSAN_OSG "${PROJECT_SOURCE_DIR}/QLXSharedEditing/Source/OSG")
set(VK_SCENE_TSAN_MODEL "${PROJECT_SOURCE_DIR}/QLXSharedEditing/Source/Model")
# The redraw reasons the removals queue and the queue threads hand on and free.
file(GLOB VK_SCENE_TSAN_REDRAW CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/QLXSharedEditing/Source/RedrawNotification/*.cpp")
vk_add_tsan_gtest(NAME OSGSceneTsanTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/OSGSceneThreadsTest.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGBasicScene.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGBasicSceneSynchronization.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGBasicSceneEncoding.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGBasicSceneNodeTracker.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGProjectScene.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGProjectScenePresentation.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGProjectScenePlayers.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGProjectSceneAudio.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGViewController.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGViewControllerEncoding.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGViewControllerSizing.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGHostView.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGOpenGLView.cpp"
    "${VK_SCENE_TSAN_OSG}/OSGEmbeddedRenderer.cpp"
    "${VK_SCENE_TSAN_OSG}/AudioReconstructionOperation.cpp"
    "${VK_SCENE_TSAN_OSG}/FBO/OSGPostRenderCamera.cpp"
    "${VK_SCENE_TSAN_OSG}/FBO/WriteImageDrawCallback.cpp"
    "${VK_SCENE_TSAN_MODEL}/Project.cpp"
    "${VK_SCENE_TSAN_MODEL}/GroupSegment.cpp"
    "${VK_SCENE_TSAN_MODEL}/GroupSegmentNotification.cpp"
    "${VK_SCENE_TSAN_MODEL}/GroupSegmentQueries.cpp"
    "${VK_SCENE_TSAN_MODEL}/GroupSegmentTrackIndex.cpp"
    "${VK_SCENE_TSAN_MODEL}/BasicSegment.cpp"
    "${VK_SCENE_TSAN_MODEL}/BasicSegmentCollections.cpp"
    "${VK_SCENE_TSAN_MODEL}/BasicSegmentTimeModel.cpp"
    "${VK_SCENE_TSAN_MODEL}/ModelLock.cpp"
    "${VK_SCENE_TSAN_MODEL}/SegmentGroupLink.cpp"
    ${VK_SCENE_TSAN_REDRAW}
    "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp"
  INTERPOSE QLXSharedEditing
  LIBS PlatformGL Qt6::Test GTest::gtest Threads::Threads
  DEFINITIONS VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
  GUI
  LABELS "gl;x11"
  # As the plain program's: the scene's clock may sound on the default output.
  RESOURCE_LOCK pulse_default_output)
