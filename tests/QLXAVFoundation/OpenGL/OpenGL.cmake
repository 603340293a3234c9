# Previews of sample buffers drawn with OpenGL on the test X server's Mesa
# renderer (read back from an offscreen frame buffer), the preview layer and
# the texture and pool additions.
vk_add_gtest(NAME QLXAVFoundationOpenGLPreviewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXOpenGLIOSurfaceRendererTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/QLXSampleBufferOpenGLLayerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/PreviewTestSupport.cpp"
  LIBS QLXAVFoundation
  LABELS "gl;x11"
  GUI)
