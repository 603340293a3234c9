# Subject observers, debouncing and dependent-key announcements.
vk_add_gtest(NAME SubjectObserverTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SubjectObserverTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ObjectDebounceTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ObjectQLXKVOAdditionsTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  AUTOMOC
  TIMEOUT 60)
