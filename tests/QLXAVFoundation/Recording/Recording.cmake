# The movie recorder: inputs and settings, re-timing, audio queue, padding,
# pause, stop and cancel; every movie is decoded again.
vk_add_gtest(NAME QLXAVAssetWriterRecorderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVAssetWriterRecorderTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/QLXAVAssetWriterRecorderSettingsTest.cpp"
  LIBS QLXAVFoundation PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 300)

# Media times in dictionaries, to property-list values and back.
vk_add_gtest(NAME QLXAVFoundationTimeDictionaryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXCMTimeDictionaryUtilsTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit)

# The movie-file output recorder on a session of synthetic devices: pause,
# stop, reuse, failures; the movies are decoded again.
vk_add_gtest(NAME QLXAVMovieFileOutputRecorderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVMovieFileOutputRecorderTest.cpp"
  LIBS QLXAVFoundation PkgConfig::FFMPEG
  LABELS media
  TIMEOUT 120
  PROCESS_PER_CASE)
