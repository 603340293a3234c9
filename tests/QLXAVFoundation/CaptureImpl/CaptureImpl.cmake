# The named capture session with synthetic devices: inputs by name,
# configuration work, delivery on the session's queue, clean-up.
vk_add_gtest(NAME QLXAVFoundationSessionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVSessionTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)

# Per-output timing: first and later buffers, sizes, the zero offset, the
# inactivity sweep and the writer's values.
vk_add_gtest(NAME QLXAVFoundationSessionDataTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXSessionDataTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)

# The capture object's base with synthetic screens and devices: sessions,
# screen configuration, device replacement, locks, the writer output mask,
# the per-buffer dispatch and the free-space check.
vk_add_gtest(NAME QLXAVFoundationCaptureBaseTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AbstractCaptureImplTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)

# Camera format choice and the colour type of camera frames.
vk_add_gtest(NAME QLXAVFoundationCameraFormatTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CameraFormatSelectionTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit)

# The capture object's recording road with a recorder that keeps what it gets.
vk_add_gtest(NAME QLXAVFoundationCaptureImplTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVCaptureImplTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 90)

# Independent-session capture: one movie per session with inputs.
vk_add_gtest(NAME QLXAVFoundationIndependentCaptureTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVIndependentSessionCaptureTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)

# The capture object recording a real movie through the movie writer,
# decoded again.
vk_add_gtest(NAME QLXAVFoundationCaptureMovieTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVCaptureMovieTest.cpp"
  LIBS QLXAVFoundation PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 120)
