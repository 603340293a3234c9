# Keyframes and keyframe containers: value queries, JSON and archive forms.
vk_add_gtest(NAME KeyframingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyframeTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyframeContainerTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
