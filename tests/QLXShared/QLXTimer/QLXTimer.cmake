# The repeating timers of the base library.
vk_add_gtest(NAME QLXSharedTimerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXSimpleTimerTest.cpp"
  LIBS QLXShared
  LABELS unit)
