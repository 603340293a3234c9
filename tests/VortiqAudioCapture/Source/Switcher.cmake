# The output switcher and its guard against the PulseAudio server of the
# test services; they switch the server's default output, one at a time.
vk_add_gtest(NAME VortiqAudioDeviceSwitcherTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioDeviceSwitcherTest.cpp"
  LIBS VortiqAudioCapture Qt6::DBus
  LABELS audio dbus
  RESOURCE_LOCK pulse_default_output
  TIMEOUT 120)
# Its login-session case owns the login manager's name on the test bus.
vk_gtest_shared_resource(vk_session_login_manager_name SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/AudioDeviceSwitcherTest.cpp")
