# OpenGL contexts, pixel formats, locks, texture transfers and the image
# filters' box blur, image reads and transition inputs on the test X
# server's Mesa renderer.
vk_add_gtest(NAME PlatformGLTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/GLContextTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GLPixelFormatTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GLTextureTransferTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GLPixelBufferUploadTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GLLockedContextTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GLFrameReadbackTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ImageFilterBoxBlurTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ImageFilterSamplingTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ImageFilterTransitionInputsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/FilterTestTarget.h"
          "${CMAKE_CURRENT_LIST_DIR}/SampledTexture.h"
  LIBS PlatformGL PlatformMedia
  LABELS "gl;x11"
  GUI)
