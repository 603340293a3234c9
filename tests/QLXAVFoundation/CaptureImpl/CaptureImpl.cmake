# The named capture session with synthetic devices: inputs by name,
# configuration work, delivery on the session's queue, clean-up.
vk_add_gtest(NAME QLXAVFoundationSessionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVSessionTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit
  TIMEOUT 60)
