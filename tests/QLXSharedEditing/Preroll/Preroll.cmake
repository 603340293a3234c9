# Preroll groups over scripted players on real threads.
vk_add_gtest(NAME PrerollGroupTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PrerollGroupTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 180)
