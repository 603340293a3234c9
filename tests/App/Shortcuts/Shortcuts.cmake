# The ten global shortcuts against the test X server, with keys typed through
# its test extension; injected keys reach every client, so no other test of
# the server runs beside them.
vk_add_gtest(NAME AppGlobalShortcutsTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/GlobalShortcutsTest.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
  LIBS VortiqKelvaneApp PkgConfig::XCB_INPUT
  LABELS unit x11 ui
  GUI
  RUN_SERIAL
  SERVER_BOUND)
