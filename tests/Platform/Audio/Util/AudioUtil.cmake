# Stream formats, plane storage and the sample-time ring.
vk_add_gtest(NAME PlatformAudioUtilTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AudioUtilTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioBlockRingTest.cpp"
  LIBS PlatformAudio
  LABELS unit)

# ThreadSanitizer build of the lock-free rings (the sample-time ring and the
# block ring): their sources compiled into the test program itself, so every
# access in them is instrumented. Qt and GoogleTest stay uninstrumented.
file(GLOB VK_AUDIO_RING_TSAN_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Platform/Audio/Util/*.cpp")
# GCC cannot instrument the sample-time ring's fences (it warns: -Wno-tsan there);
# the ring publishes its time bounds through atomics, which the sanitizer
# does see.
vk_add_tsan_gtest(NAME AudioRingTsanTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AudioUtilTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioBlockRingTest.cpp"
    ${VK_AUDIO_RING_TSAN_SOURCES}
    "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp"
  LIBS Qt6::Core GTest::gtest Threads::Threads ${CMAKE_DL_LIBS}
  DEFINITIONS
    PLATFORMAUDIO_STATIC_DEFINE
    VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
  OPTIONS -Wno-tsan)
