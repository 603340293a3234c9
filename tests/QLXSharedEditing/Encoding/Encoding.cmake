# Following an encode through a project's segments.
vk_add_gtest(NAME SegmentEncodingRenderTrackerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentEncodingRenderTrackerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit)
# Offline encodes of a project scene into movies decoded again by FFmpeg.
vk_add_gtest(NAME SceneEncoderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneEncoderTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing PlatformGL
  LABELS "gl;x11;media;slow"
  GUI
  TIMEOUT 600)
