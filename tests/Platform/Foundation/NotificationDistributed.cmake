# Distributed notifications between two processes on the session bus: the
# test program and DistributedNotificationPeer.
add_executable(DistributedNotificationPeer "${CMAKE_CURRENT_LIST_DIR}/DistributedNotificationPeer.cpp")
vk_target_defaults(DistributedNotificationPeer)
target_link_libraries(DistributedNotificationPeer PRIVATE PlatformFoundation Qt6::Core Qt6::DBus)
set_target_properties(DistributedNotificationPeer PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

vk_add_gtest(NAME NotificationDistributedTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/NotificationDistributedTests.cpp"
  LIBS PlatformFoundation Qt6::DBus
  LABELS unit dbus
  OWN_TARGET)
add_dependencies(NotificationDistributedTests DistributedNotificationPeer)
target_compile_definitions(NotificationDistributedTests PRIVATE
  VK_DISTRIBUTED_PEER="$<TARGET_FILE:DistributedNotificationPeer>")
