# Capture permissions: decided statuses, the refusal alert and the privacy settings.
vk_add_gtest(NAME QLXAVFoundationPermissionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AskForPermissionTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit)
