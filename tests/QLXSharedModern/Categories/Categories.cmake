# Media-time texts and helpers; media asset additions on movies written by ffmpeg.
vk_add_gtest(NAME QLXSharedModernMediaTimeTextsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/StringCMTimeAdditionsTest.cpp"
  LIBS QLXSharedModern
  LABELS unit)
vk_add_gtest(NAME QLXSharedModernMediaAssetAdditionsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MediaAssetAdditionsTest.cpp"
  LIBS QLXSharedModern
  LABELS unit media
  TIMEOUT 180)
