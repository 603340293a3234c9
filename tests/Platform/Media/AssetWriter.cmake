# The movie writer on FFmpeg: codecs, containers, queues, scaling, fragments; movies are decoded again.
vk_add_gtest(NAME AssetWriterTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetWriterTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 300)
# Sound keeps its times: lost, repeated and drifting sound from scripted sources, decoded again.
vk_add_gtest(NAME AssetWriterSoundTimelineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetWriterSoundTimelineTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 600)
