# Window fades sampled over time, window placement and menus below views, on
# the test X server; duration texts and screen descriptions.
vk_add_gtest(NAME QLXSharedWindowingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/WindowFadesTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/WindowAdditionsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DurationAndScreenTextTest.cpp"
  LIBS QLXShared
  LABELS ui x11
  GUI AUTOMOC)
