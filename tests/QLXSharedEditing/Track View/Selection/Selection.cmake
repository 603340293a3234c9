# The range selectors over the tracks: handle drags by pointer and by steps,
# their limits, snapping, the delegate's delay, the dimmed look and the
# drawing at scales 1 and 2, on the test X server.
vk_add_gtest(NAME SelectionViewControllerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SelectionViewControllerTest.cpp"
  LIBS QLXSharedEditing
  GUI
  LABELS ui x11
  TIMEOUT 120)
