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
add_executable(AudioRingTsanTest
  "${CMAKE_CURRENT_LIST_DIR}/AudioUtilTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/AudioBlockRingTest.cpp"
  ${VK_AUDIO_RING_TSAN_SOURCES}
  "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
  "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp")
vk_target_defaults(AudioRingTsanTest)
target_compile_definitions(AudioRingTsanTest PRIVATE
  PLATFORMAUDIO_STATIC_DEFINE
  VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
# GCC cannot instrument the sample-time ring's fences (it warns); the ring
# publishes its time bounds through atomics, which the sanitizer does see.
target_compile_options(AudioRingTsanTest PRIVATE -fsanitize=thread -g -O1 -fno-omit-frame-pointer -Wno-tsan)
target_link_options(AudioRingTsanTest PRIVATE -fsanitize=thread)
target_link_libraries(AudioRingTsanTest PRIVATE Qt6::Core GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(AudioRingTsanTest PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
gtest_discover_tests(AudioRingTsanTest
  TEST_PREFIX "tsan."
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  PROPERTIES
    LABELS "unit;tsan"
    TIMEOUT 300
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
