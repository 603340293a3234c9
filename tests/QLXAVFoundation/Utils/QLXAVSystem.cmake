# The codec catalogue: presets, bit rates, quality texts, encoder probes, containers and side-file names.
vk_add_gtest(NAME QLXAVSystemTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXAVSystemTest.cpp"
  LIBS QLXAVFoundation
  LABELS unit media)
