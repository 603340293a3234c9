# The feedback form against a local HTTPS server.
vk_add_gtest(NAME AppFeedbackFormTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FeedbackFormTest.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Network/TestHttpsServer.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI
  # The Return case waits for the form's window to become the active one;
  # another test's window shown meanwhile takes the activation.
  RUN_SERIAL_MATCHING ReturnMovesOn
  SERVER_BOUND)
