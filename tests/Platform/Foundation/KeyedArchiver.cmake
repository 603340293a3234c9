vk_add_gtest(NAME KeyedArchiverTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTestClasses.h"
  LIBS PlatformFoundation
  LABELS unit)

# Builds damaged property lists with libplist itself.
vk_add_gtest(NAME KeyedArchiveCorruptionTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiveCorruptionTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTestClasses.h"
  LIBS PlatformFoundation PkgConfig::PLIST
  LABELS unit)
