# The glue between a scripted recording controller and the control panels.
vk_add_gtest(NAME ControlPanelGlueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ControlPanelGlueTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ScriptedControlPanelSource.h"
  LIBS QLXSharedEditing
  LABELS unit tsan
  TIMEOUT 60)
