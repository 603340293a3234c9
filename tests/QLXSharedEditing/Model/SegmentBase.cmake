# The segment base: identity, property bag, defaults, registry and time model.
vk_add_gtest(NAME SegmentBaseTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SegmentBaseTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/SegmentBaseTimeModelTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/SegmentBaseArchiveTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/SegmentBaseVisualTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/SegmentBaseSplitTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
