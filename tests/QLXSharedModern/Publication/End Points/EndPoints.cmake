# The publishing end points: the base, its archive and the factory; the API v3
# client and end point and the OAuth 2 end point against local HTTPS stand-ins
# of the services, a real gnome-keyring-daemon on the test bus and a fake
# browser. The sign-in cases own the Secret Service name, the redirect ports
# and the URL-event bus name: one at a time.
vk_add_gtest(NAME QLXSharedModernPublishingEndPointTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PublishingEndPointTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  GUI)

vk_add_gtest(NAME QLXSharedModernPublishingServicesTest
  SOURCES
    "${PROJECT_SOURCE_DIR}/tests/Platform/Network/TestHttpsServer.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Security/TestKeyring.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PublishingTestSupport.h"
    "${CMAKE_CURRENT_LIST_DIR}/PublishingTestSupport.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Vimeo2UploaderTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/YoutubePublishingEndPointTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VimeoPublishingEndPointTest.cpp"
  LIBS QLXSharedModern Qt6::Network Qt6::DBus
  LABELS unit dbus
  RESOURCE_LOCK vk_secret_service vk_signin_redirect_ports vk_url_events_bus_name
  TIMEOUT 120
  GUI
  AUTOMOC)

vk_add_gtest(NAME QLXSharedModernAnimatedFileEndPointTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AnimatedFileEndPointTest.cpp"
  LIBS QLXSharedModern PlatformDesktop
  LABELS media
  TIMEOUT 180
  GUI)
