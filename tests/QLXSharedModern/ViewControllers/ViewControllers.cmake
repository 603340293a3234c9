# The base view controller's constraint set-up and the interface constants.
vk_add_gtest(NAME ModernViewControllersTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ViewControllersTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
