# Strings tables and the interface localizer over a small widget tree.
vk_add_gtest(NAME QLXSharedLocalizationTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/StringsTableTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/NibLocalizerTest.cpp"
  LIBS QLXShared
  LABELS ui
  GUI)
