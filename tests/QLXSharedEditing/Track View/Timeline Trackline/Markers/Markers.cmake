# Timeline markers: equality, hashing, archives and segment markers' times.
vk_add_gtest(NAME TrackMarkerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackMarkerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The global-marker strip over the ruler and its marker views, on the test
# X server.
vk_add_gtest(NAME MarkersTrackViewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MarkersTrackViewTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 60)
