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
# captured) and the message box.
vk_add_gtest(NAME SelectionMagnifierTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZoomedInViewTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)
# Any window another test shows could land on the pattern while it is
# captured: that case runs alone.
set(vk_selection_magnifier_serial_file "${CMAKE_CURRENT_BINARY_DIR}/SelectionMagnifierTest_serial.cmake")
file(WRITE "${vk_selection_magnifier_serial_file}"
  "foreach(vk_test IN LISTS SelectionMagnifierTest_TESTS)\n"
  "  if(vk_test MATCHES \"ShowsAKnownPattern\")\n"
  "    set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_selection_magnifier_serial_file}")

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
  GUI)
set(vk_selection_pointer_serial_file "${CMAKE_CURRENT_BINARY_DIR}/SelectionManagerPointerTest_serial.cmake")
file(WRITE "${vk_selection_pointer_serial_file}"
  "foreach(vk_test IN LISTS SelectionManagerPointerTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_selection_pointer_serial_file}")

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
