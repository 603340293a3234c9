# Export options and publication records: factories, closest option, encoding
# hashes, equality, copies and archives.
vk_add_gtest(NAME ExportOptionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ExportOptionTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/PublicationTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
