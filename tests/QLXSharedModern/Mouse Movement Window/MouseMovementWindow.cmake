# The mouse-movement window: handlers, drags, right-mouse observers, Escape.
vk_add_gtest(NAME MouseMovementWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MouseMovementWindowTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI
  AUTOMOC)
