# Transition segments: kinds, validity, settings and archives.
vk_add_gtest(NAME TransitionSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The kinds table, defaults, renderer fallback, timing curves and menu list.
vk_add_gtest(NAME TransitionFactoryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionFactoryTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# Every kind drawn in a real scene graph on Xvfb + Mesa and compared with its
# reference function; push uniforms, positions, contexts and failures.
vk_add_gtest(NAME TransitionRenderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionRenderTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/TransitionReference.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/TransitionReference.h"
  LIBS QLXSharedEditing
  LABELS x11
  GUI
  TIMEOUT 300)
# Preview frames of a kind from a movie FFmpeg makes.
vk_add_gtest(NAME TransitionThumbnailerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionThumbnailerTest.cpp"
  LIBS QLXSharedEditing
  LABELS media
  TIMEOUT 120)
# Where a transition dragged on its own may land, and the search that picks it.
vk_add_gtest(NAME TransitionDropSearchTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionDropSearchTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# Transitions on the real timeline: dropped in, refused, following their
# segments, leaving with them.
vk_add_gtest(NAME TransitionTimelineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionTimelineTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 120)
# The developer's scene viewer: its event table, off-screen pictures and drops.
vk_add_gtest(NAME ViewerCocoaTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ViewerCocoaTest.cpp"
  LIBS QLXSharedEditingTestbed
  GUI
  LABELS ui x11
  TIMEOUT 120)
# Transition items in a real scene on Xvfb + Mesa: frames read back across
# the transition for two kinds, removal, a vanished neighbour, the time
# table, resets and camera order.
vk_add_gtest(NAME TransitionSceneItemTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionSceneItemTest.cpp"
  LIBS QLXSharedEditing PlatformGL
  LABELS "gl;x11"
  GUI
  TIMEOUT 180)
# Every kind's frames at three times and with either side missing, against
# committed pictures: how a kind is drawn may change, what it draws may not.
vk_add_gtest(NAME TransitionFramesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionFramesTest.cpp"
  LIBS QLXSharedEditing
  LABELS "gl;x11"
  GUI
  TIMEOUT 180)
