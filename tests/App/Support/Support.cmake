# The help and support commands of the application: web pages through a
# recording opener, the support report and its mail link.
vk_add_gtest(NAME AppSupportTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LinkControllerTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/SupportReportTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SoftwareUpdateTest.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Network/TestHttpsServer.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit ui audio
  GUI)
