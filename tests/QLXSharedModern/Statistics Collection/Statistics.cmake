# Statistics collection sessions.
vk_add_gtest(NAME StatisticsCollectionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/StatisticsCollectionSessionTest.cpp"
  LIBS QLXSharedModern
  LABELS unit audio
  TIMEOUT 60)
