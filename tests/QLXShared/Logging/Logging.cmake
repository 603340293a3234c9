# Logging and the settings stores. LoggingProbe is a program of its own that
# loads the base library, for what happens at load and between processes.
add_executable(LoggingProbe "${CMAKE_CURRENT_LIST_DIR}/LoggingProbe.cpp")
vk_target_defaults(LoggingProbe)
target_link_libraries(LoggingProbe PRIVATE QLXShared Qt6::Core)
set_target_properties(LoggingProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

vk_add_gtest(NAME LoggingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LoggingLevelsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/LoggingSettingsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/LogLineTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/LoggingStartupTest.cpp"
  LIBS QLXShared LABELS unit
  OWN_TARGET)
add_dependencies(LoggingTest LoggingProbe)
target_compile_definitions(LoggingTest PRIVATE VK_LOGGING_PROBE="$<TARGET_FILE:LoggingProbe>")

vk_add_gtest(NAME SettingsStoresTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SettingsStoresTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyComboTest.cpp"
  LIBS QLXShared LABELS unit)

vk_add_gtest(NAME LoggingBroadcastTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LoggingBroadcastTest.cpp"
  LIBS QLXShared LABELS unit dbus
  OWN_TARGET)
add_dependencies(LoggingBroadcastTest LoggingProbe)
target_compile_definitions(LoggingBroadcastTest PRIVATE VK_LOGGING_PROBE="$<TARGET_FILE:LoggingProbe>")

vk_add_gtest(NAME LogEngineTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LogEngineTest.cpp"
  LIBS QLXShared LABELS unit)
