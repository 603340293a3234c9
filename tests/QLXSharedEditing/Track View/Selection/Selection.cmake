# The range selectors over the tracks: handle drags by pointer and by steps,
# their limits, snapping, the delegate's delay, the dimmed look and the
# drawing at scales 1 and 2, on the test X server.
vk_add_gtest(NAME SelectionViewControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectionViewControllerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 120)
# The timeline controller with its own selectors: the trim selector's drags
# reach the host, a ripple-delete range is dragged out of the track area.
vk_add_gtest(NAME SelectionOverTimelineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectionOverTimelineTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 120)
