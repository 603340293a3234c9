# Colour correction tables against direct LittleCMS transforms.
vk_add_gtest(NAME ColourCorrectionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ColourCorrectionTest.cpp"
  LIBS QLXSharedModern PkgConfig::LCMS2
  LABELS unit x11
  TIMEOUT 120)
