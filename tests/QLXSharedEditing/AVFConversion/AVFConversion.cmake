# The audio composition of a project over sounds and movies made with ffmpeg:
# track choice, silence, speed, ramps, synchronisation and the dump.
vk_add_gtest(NAME AVFConverterTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AVFConverterTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS unit media
  TIMEOUT 180)
