# The network layer against local servers: an HTTPS server of the test's own
# certificate authority (made with the openssl command), the loopback redirect
# server, and the session bus for the application's URL schemes.
vk_add_gtest(NAME PlatformNetworkTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/TestHttpsServer.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HttpClientTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/OAuthTest.cpp"
  LIBS PlatformNetwork Qt6::Network
  LABELS unit
  TIMEOUT 120)

# Ports 9932-9999 of the sign-in redirect: one case at a time.
vk_add_gtest(NAME PlatformNetworkLoopbackTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LoopbackRedirectServerTest.cpp"
  LIBS PlatformNetwork Qt6::Network
  LABELS unit
  RESOURCE_LOCK vk_signin_redirect_ports)

vk_add_gtest(NAME PlatformNetworkUrlSchemeTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/UrlSchemeEventsTest.cpp"
  LIBS PlatformNetwork Qt6::DBus
  LABELS unit dbus
  RESOURCE_LOCK vk_url_events_bus_name
  PROCESS_PER_CASE)
