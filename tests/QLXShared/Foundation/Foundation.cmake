# Serial queues, semaphores and the error and exception additions.
vk_add_gtest(NAME QLXSharedFoundationTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/SerializerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SemaphoreTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ErrorQLXAdditionsTest.cpp"
  LIBS QLXShared
  LABELS unit)
