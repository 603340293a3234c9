# Timeline markers: equality, hashing, archives and segment markers' times.
vk_add_gtest(NAME TrackMarkerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackMarkerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
