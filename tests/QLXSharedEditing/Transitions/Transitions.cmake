# Transition segments: kinds, validity, settings and archives.
vk_add_gtest(NAME TransitionSegmentTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionSegmentTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
# The kinds table, defaults, renderer fallback, timing curves and menu list.
vk_add_gtest(NAME TransitionFactoryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionFactoryTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
