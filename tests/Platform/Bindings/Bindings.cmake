# Array controllers over a selection: common values, markers, checked writes.
vk_add_gtest(NAME ArrayControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ArrayControllerTest.cpp"
  LIBS PlatformBindings
  LABELS unit
  TIMEOUT 60)
