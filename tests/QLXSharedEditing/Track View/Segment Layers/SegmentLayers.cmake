# Segment layers of the timeline on the test X server: colours and selection
# read back from painted layers, frames, drags, rows, thumbnails from real
# movies, waveforms of a real tone, and the action buttons.
vk_add_gtest(NAME SegmentLayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentLayerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit ui x11
  TIMEOUT 60)

vk_add_gtest(NAME SegmentThumbnailsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentThumbnailsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit ui x11 media
  TIMEOUT 180)

vk_add_gtest(NAME SegmentActionsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentActionsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS unit ui x11 media
  TIMEOUT 180)
