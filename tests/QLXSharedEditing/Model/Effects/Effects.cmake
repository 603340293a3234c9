# Effect ramps, effects and a segment's effects (fades, keyframes, splits, archives).
vk_add_gtest(NAME SegmentEffectsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SimpleEffectRampTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/BasicEffectTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/BasicSegmentEffectsTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
