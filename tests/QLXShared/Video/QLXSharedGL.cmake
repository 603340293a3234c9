# OpenGL pixel formats, context managers, textures, frame buffers and
# shaders on the test X server's Mesa renderer.
vk_add_gtest(NAME QLXSharedGLTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OpenGLGraphicsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OpenGLContextManagerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/TextureManagerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/FrameBufferAndShaderTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/GLTestSupport.cpp"
  LIBS QLXShared
  LABELS "gl;x11"
  GUI)

# Pixel-buffer pools, the compositor, colour spaces and conversion names.
vk_add_gtest(NAME QLXSharedPixelBufferPoolTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PixelBufferPoolTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/CompositorTest.cpp"
  LIBS QLXShared PkgConfig::FFMPEG
  LABELS "unit;media"
  GUI)
