vk_add_gtest(NAME PlatformDisplayTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DisplayIdentityTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DisplayProfileTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DisplayConfigurationTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/XcbTestConnection.cpp"
  LIBS PlatformDisplay PkgConfig::XCB
  LABELS "unit;x11")

# The live screen list: defines monitors, changes the work area and moves the
# pointer on the test X server, which every other program there sees, so no
# other test of the server runs beside them; the renderers' identifiers and
# their reading from a stand-in driver touch no server.
vk_add_gtest(NAME PlatformDisplayScreenListTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScreenListTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/XcbTestConnection.cpp"
  LIBS PlatformDisplay PkgConfig::XCB
  LABELS "x11;gl"
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^(DisplayRenderers|RendererReading)\\."
  SERVER_BOUND)
