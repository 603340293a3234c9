# A recorded camera of the kernel's video layer behind the capture object.
vk_add_gtest(NAME QLXAVFoundationCameraDeviceTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CaptureObjectCameraTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)
