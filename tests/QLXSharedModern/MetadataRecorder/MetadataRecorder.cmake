# The input-event recorder: its records, archives of this and older
# versions, pause accounting, screen geometry; and against the test X
# server, tapped input and cursor samples.
vk_add_gtest(NAME MetadataRecorderArchiveTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/MetadataRecorderArchiveTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MetadataRecorderStateTest.cpp"
  LIBS QLXSharedModern Qt6::DBus
  LABELS unit dbus)
# Its locked-session case owns the login manager's name on the test bus.
vk_gtest_shared_resource(vk_session_login_manager_name SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/MetadataRecorderStateTest.cpp")

# Injected input is seen by every program on the server, and the recorder's
# cursor samples follow the picture times: these run alone.
vk_add_gtest(NAME MetadataRecorderLiveTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/MetadataRecorderLiveTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
    "${CMAKE_SOURCE_DIR}/tests/Platform/Input/XTestInjector.h"
  LIBS QLXSharedModern PkgConfig::XCB_INPUT
  LABELS x11 ui
  GUI
  RUN_SERIAL)
