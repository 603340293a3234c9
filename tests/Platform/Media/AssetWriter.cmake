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
# Sound keeps its times: lost, repeated and drifting sound from scripted sources, decoded again.
vk_add_gtest(NAME AssetWriterSoundTimelineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetWriterSoundTimelineTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 600)
# Disks that run out of room (a small tmpfs that another process fills) and files already at the movie's path.
vk_add_gtest(NAME AssetWriterDiskRoomTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetWriterDiskRoomTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 300)
# The writer's picture conversion (placing, matrix, range) against the reference formulas.
vk_add_gtest(NAME WriterPictureConverterTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/WriterPictureConverterTest.cpp"
  LIBS PlatformMedia PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 120)
