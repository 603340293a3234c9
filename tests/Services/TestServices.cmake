# Checks that the services scripts/with-test-services starts are real and usable.
vk_add_gtest(NAME TestServicesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TestServicesTest.cpp"
  LIBS Qt6::Gui Qt6::OpenGL Qt6::DBus PkgConfig::PULSE
  LABELS "unit;x11;gl;audio;dbus"
  RESOURCE_LOCK pulse_microphone_feed
  GUI)

# Which sound server or private set a test program takes from ctest's allocation.
vk_add_gtest(NAME TestServiceChoiceTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/TestServiceChoiceTest.cpp")
