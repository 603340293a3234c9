# The registration of tests (cmake/VkHelpers.cmake) checked on a project of
# made-up programs: every mis-registration fails the configuration, and ctest
# shares the test services as registered.
add_test(NAME TestRegistration.SharesTheTestServicesAsRegistered
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-registration.sh" "${CMAKE_COMMAND}" "${CMAKE_CTEST_COMMAND}"
          "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/registration-check")
set_tests_properties(TestRegistration.SharesTheTestServicesAsRegistered PROPERTIES
  LABELS unit
  TIMEOUT 300
  VK_NO_TEST_SERVICES TRUE)
