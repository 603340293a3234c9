# The display strings of keys without a printable character.
vk_add_gtest(NAME PlatformSpecialKeyGlyphsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SpecialKeyGlyphsTest.cpp"
  LIBS PlatformInput
  LABELS unit)
