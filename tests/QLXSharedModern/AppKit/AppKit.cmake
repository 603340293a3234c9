# Screen info and matching on the test X server's RandR monitors, window
# point conversions and backing-scale registrations.
vk_add_gtest(NAME ModernScreenIdentityTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ScreenIdentityTest.cpp"
  LIBS QLXSharedModern
  LABELS ui x11
  GUI)
