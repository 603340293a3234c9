# Deallocation tracking sessions and their manager.
vk_add_gtest(NAME ObjectDeallocationTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ObjectDeallocationTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)
