# The movie writer on FFmpeg: codecs, containers, queues, scaling, fragments; movies are decoded again.
vk_add_gtest(NAME AssetWriterTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetWriterTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 300)
# Opaque 'BGRX' pictures (the screen's layout) through the writer; decoded again.
vk_add_gtest(NAME AssetWriterPixelFormatTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetWriterPixelFormatTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 120)
