# Secrets against a real gnome-keyring-daemon that each case starts on the
# test session bus (one case at a time owns org.freedesktop.secrets).
vk_add_gtest(NAME PlatformSecurityTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/TestKeyring.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SecretStoreTest.cpp"
  LIBS PlatformSecurity Qt6::DBus
  LABELS unit dbus
  RESOURCE_LOCK vk_secret_service
  TIMEOUT 60
  PROCESS_PER_CASE)
