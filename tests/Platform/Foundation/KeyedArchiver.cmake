vk_add_gtest(NAME KeyedArchiverTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTestClasses.h"
  LIBS PlatformFoundation
  LABELS unit)

# Builds damaged property lists with libplist itself.
vk_add_gtest(NAME KeyedArchiveCorruptionTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiveCorruptionTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTestClasses.h"
          "${CMAKE_CURRENT_LIST_DIR}/RawPlist.h"
  LIBS PlatformFoundation PkgConfig::PLIST
  LABELS unit)

# One-line registration of archive classes as libraries load.
vk_add_gtest(NAME ArchiveClassRegistrationTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ArchiveClassRegistrationTest.cpp"
  LIBS PlatformFoundation
  LABELS unit)

# The archiver's binary writer held byte-identical to libplist's; builds the
# writer's source in to reach its builder directly.
vk_add_gtest(NAME KeyedArchiveBinaryWriterTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiveBinaryWriterTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTestClasses.h"
          "${PROJECT_SOURCE_DIR}/Platform/Foundation/KeyedArchiveBinaryWriter.cpp"
  LIBS PlatformFoundation PkgConfig::PLIST
  LABELS unit)

# The in-place property-list reader held to what libplist reads; builds the
# reader's source in to reach it directly.
vk_add_gtest(NAME KeyedArchiveBinaryReaderTests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiveBinaryReaderTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/KeyedArchiverTestClasses.h"
          "${CMAKE_CURRENT_LIST_DIR}/RawPlist.h"
          "${PROJECT_SOURCE_DIR}/Platform/Foundation/KeyedArchiveBinaryReader.cpp"
          "${PROJECT_SOURCE_DIR}/Platform/Foundation/KeyedArchiveBinaryCheck.cpp"
  LIBS PlatformFoundation PkgConfig::PLIST
  LABELS unit)
