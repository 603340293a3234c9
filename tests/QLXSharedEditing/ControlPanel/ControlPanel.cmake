# The glue between a scripted recording controller and the control panels.
vk_add_gtest(NAME ControlPanelGlueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ControlPanelGlueTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ScriptedControlPanelSource.h"
  LIBS QLXSharedEditing
  LABELS unit tsan
  TIMEOUT 60)

# The control panel window on the test X server with a scripted source.
vk_add_gtest(NAME ControlPanelWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ControlPanelWindowControllerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ScriptedControlPanelSource.h"
  LIBS QLXSharedEditing
  LABELS ui x11
  GUI
  TIMEOUT 120)
# Which window holds the keyboard is the whole server's: these run alone.
set(vk_control_panel_serial_file "${CMAKE_CURRENT_BINARY_DIR}/ControlPanelWindowTest_serial.cmake")
file(WRITE "${vk_control_panel_serial_file}"
  "foreach(vk_test IN LISTS ControlPanelWindowTest_TESTS)\n"
  "  set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vk_control_panel_serial_file}")
