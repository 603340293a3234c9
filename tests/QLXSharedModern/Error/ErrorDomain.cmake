# The error domain of the modern library and its support texts.
vk_add_gtest(NAME QLXSharedModernErrorDomainTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ErrorDomainTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
