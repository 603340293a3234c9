# Handing files and addresses to the desktop (a file manager of the test's own
# on the session bus) and the user's date styles.
vk_add_gtest(NAME OpenerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OpenerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/OpenerApplicationTest.cpp"
  LIBS PlatformDesktop Qt6::DBus
  LABELS unit dbus
  RESOURCE_LOCK vk_session_file_manager_name)
