# The outline window around a recorded area and the layers that follow
# their window's backing scale.
vk_add_gtest(NAME SelectionBorderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/BorderRectWindowTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)

# The selection layer: handles, moving, resizing and drawing the rectangle,
# the dimming and the outline it draws.
vk_add_gtest(NAME SelectionLayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectionLayerTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)

# The magnifier against the test X server (a window of a known pattern is
# captured) and the message box. The pattern case runs apart from the other
# tests of the X server (a window of theirs could cover the pattern).
vk_add_gtest(NAME SelectionMagnifierTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZoomedInViewTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI
  RUN_SERIAL_MATCHING ShowsAKnownPattern
  SERVER_BOUND)
# Any window another test shows could land on the pattern while it is
# captured: that case runs alone.

# The area-selection manager: constraints, taking rectangles, drawing with
# the mouse, the cursor; window discovery moves the pointer through the
# test extension (seen by every program, so those run alone).
vk_add_gtest(NAME SelectionManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AreaSelectionManagerTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)
vk_add_gtest(NAME SelectionManagerPointerTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AreaSelectionManagerPointerTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedModern PkgConfig::XCB_INPUT
  LABELS ui x11
  GUI
  RUN_SERIAL
  SERVER_BOUND)

# The control panel of the area selection: sizes, presets, validation,
# mode texts, keys in the size fields, the warning and the magnifier timer.
vk_add_gtest(NAME SelectionControlPanelTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectAreaControlViewControllerTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)

# The area-selection overlay in its three modes, driven by synthetic keys
# and mouse events: confirming, cancelling, keys, typed sizes, presets.
vk_add_gtest(NAME SelectionWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectAreaWindowTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)
