# Storyboards in code, segues of each presentation kind and embedding tabs.
vk_add_gtest(NAME ModernSeguesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SeguesTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
