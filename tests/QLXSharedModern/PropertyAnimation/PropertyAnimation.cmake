# Property interpolators and the keyframe-answering proxy.
vk_add_gtest(NAME PropertyAnimationTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropertyInterpolatorTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/PropertyAnimationProxyTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
