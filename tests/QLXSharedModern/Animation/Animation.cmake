# The animation timeline driving properties of live objects from keyframes.
vk_add_gtest(NAME AnimationTimelineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AnimationTimelineTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
