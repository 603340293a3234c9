# Scaled geometry values: conversions, rounding, equality, archives.
vk_add_gtest(NAME ZephroGeometryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ZephroGeometryTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
