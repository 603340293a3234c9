# Date and time formatting and parsing, with the parser scripts run for real.
vk_add_gtest(NAME DateTimeParserTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/DateTimeParserTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 120)
