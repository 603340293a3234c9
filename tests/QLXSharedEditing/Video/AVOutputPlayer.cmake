# The segment video player over numbered movies: encoding and interactive.
vk_add_gtest(NAME AVOutputPlayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AVOutputPlayerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS media
  TIMEOUT 300)
# The player pool: reuse, expiry on an injected clock, claims from several threads.
vk_add_gtest(NAME QLXPlayerFactoryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXPlayerFactoryTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS media
  TIMEOUT 180)

# ThreadSanitizer build of the segment video player's decoding: its sources
# (the player, its read-ahead buffers, frame cache and notification targets)
# compiled into the test program with -fsanitize=thread, taking the place of
# the library's; the platform's reader, FFmpeg, the logging, Qt and
# GoogleTest uninstrumented. The suites make their clips with the ffmpeg
# program while the players' threads run, hence die_after_fork=0.
set(VK_AVOUTPUT_TSAN_VIDEO "${PROJECT_SOURCE_DIR}/QLXSharedEditing/Source/OSG/Video")
vk_add_tsan_gtest(NAME AVOutputPlayerTsanTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AVOutputPlayerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
    "${VK_AVOUTPUT_TSAN_VIDEO}/AVOutputPlayer.cpp"
    "${VK_AVOUTPUT_TSAN_VIDEO}/AVOutputPlayerEncoding.cpp"
    "${VK_AVOUTPUT_TSAN_VIDEO}/ReadAheadBuffer.cpp"
    "${VK_AVOUTPUT_TSAN_VIDEO}/TimeBasedImageCache.cpp"
    "${VK_AVOUTPUT_TSAN_VIDEO}/NSObjectWithNotifications.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp"
  LIBS QLXSharedEditing GTest::gtest Threads::Threads
  DEFINITIONS VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
  LABELS media
  RUNTIME_OPTIONS die_after_fork=0)
