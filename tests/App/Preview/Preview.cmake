# The live preview on the test X server with the real recording controller:
# the live scene's frames read back from the preview's host view, a watermark
# dropped onto it, the overlays' commands with undo, placement (docked or
# detached) deciding when the capture preview runs, and the container's
# reported position. It captures the screen and shows windows: no other test
# of the services runs beside it. Its waits are for pictures, not times.
vk_add_gtest(NAME AppLivePreviewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LivePreviewTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS "gl;x11;ui"
  GUI
  RUN_SERIAL
  SERVER_BOUND
  TIMEOUT 300
  RESOURCE_LOCK pulse_default_output)
