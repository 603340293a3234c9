# File digests and the bad-frame check.
vk_add_gtest(NAME FileDigestAndFrameCheckTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FileMD5HashTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/BadFrameCheckerTest.cpp"
  LIBS QLXSharedModern
  LABELS unit
  TIMEOUT 60)
