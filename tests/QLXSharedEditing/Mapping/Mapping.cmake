# The timeline state of a project: playhead, visualised range, time-pixel mapping.
vk_add_gtest(NAME UserInterfaceStateTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/UserInterfaceStateTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UserInterfaceStateViewTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TimelineMapperTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# The timeline's track rows and their zOrders.
vk_add_gtest(NAME TrackMappingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackMappingTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# Windows onto the track rows and their pixel positions.
vk_add_gtest(NAME TrackMappingViewTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackMappingViewTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# The track rows kept in step with a group's additions, removals and zOrders.
vk_add_gtest(NAME TrackLayoutManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TrackLayoutManagerTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
