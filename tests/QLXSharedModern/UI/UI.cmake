# Notifying alerts, menu checks, labels, image and colour helpers, the folder
# chooser, relaunching and the about window.
vk_add_gtest(NAME ModernUIPiecesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/UIPiecesTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
