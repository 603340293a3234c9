# Tolerant time comparison and clamping, time snapping, mapping trims, fitting, waiting and angle wrapping.
vk_add_gtest(NAME SegmentGeometryUtilsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZephroGeometryUtilsTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
