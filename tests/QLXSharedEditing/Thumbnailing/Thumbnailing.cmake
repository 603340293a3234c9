# Cache blocks, the block index and waveforms, against movies made with ffmpeg.
vk_add_gtest(NAME WaveformCacheTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/WaveformCacheTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/WaveformImageBlockTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
