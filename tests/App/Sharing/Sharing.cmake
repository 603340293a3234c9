# Sharing: the manager and its checks, the animated GIF and PNG services
# writing real images (decoded by ffmpeg), the two-channel conversion before a
# test-registered video-site service (checked with ffprobe) and the sheets.
vk_add_gtest(NAME AppSharingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SharingTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui media
  TIMEOUT 240
  GUI)

# The video-service share against a local HTTPS stand-in of the service, a
# real gnome-keyring-daemon and a fake browser; it owns the Secret Service
# name and the redirect ports while it runs.
vk_add_gtest(NAME AppYouTubeSharingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/YouTubeSharingTest.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Network/TestHttpsServer.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Security/TestKeyring.cpp"
    "${PROJECT_SOURCE_DIR}/tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.h"
    "${PROJECT_SOURCE_DIR}/tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.cpp"
  LIBS VortiqKelvaneApp Qt6::Network Qt6::DBus Qt6::Test
  LABELS unit ui dbus media
  RESOURCE_LOCK vk_secret_service vk_signin_redirect_ports vk_url_events_bus_name
  TIMEOUT 180
  GUI
  AUTOMOC)
