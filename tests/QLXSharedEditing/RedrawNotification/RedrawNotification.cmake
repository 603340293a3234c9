# Redraw reasons and the coalescing redraw queue, on a manual clock and on
# the dispatch queues.
vk_add_gtest(NAME RedrawQueueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RedrawQueueTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
