# The glue between a scripted recording controller and the control panels.
vk_add_gtest(NAME ControlPanelGlueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ControlPanelGlueTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ScriptedControlPanelSource.h"
  LIBS QLXSharedEditing
  LABELS unit tsan
  TIMEOUT 60)

# The control panel window on the test X server with a scripted source.
# Which window holds the keyboard is the whole server's: no other test of the
# server runs beside these.
vk_add_gtest(NAME ControlPanelWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ControlPanelWindowControllerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ScriptedControlPanelSource.h"
  LIBS QLXSharedEditing
  LABELS ui x11
  GUI
  RUN_SERIAL
  SERVER_BOUND
  TIMEOUT 120)
