# The first page of PDF documents drawn with Qt: size, caps, colours,
# damaged files and several threads at once.
vk_add_gtest(NAME PdfPageImageTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PdfPageImageTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)
