# Preview layers on the capture object's sessions, fed by a synthetic camera.
vk_add_gtest(NAME QLXAVFoundationPreviewLayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AbstractCapturePreviewLayerTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)
