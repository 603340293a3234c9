# The meter table and the decibel conversions.
vk_add_gtest(NAME QLXAVFoundationMeterTableTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MeterTableTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit)
