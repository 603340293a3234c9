# The dispatch runtime's tests, once against the library and once built with
# ThreadSanitizer from the runtime's sources.
set(VK_DISPATCH_TEST_SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/DispatchQueueTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DispatchMainQueueTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DispatchGroupTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DispatchSemaphoreTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DispatchTimerSourceTest.cpp")

vk_add_gtest(NAME DispatchTest
  SOURCES ${VK_DISPATCH_TEST_SOURCES}
  LIBS PlatformFoundation
  LABELS unit
  TIMEOUT 180)

# ThreadSanitizer build: the runtime's sources (and the named-exception
# sources its errors derive from) compiled into the test program itself, so
# every access in them is instrumented. Qt and GoogleTest stay uninstrumented.
# The observations (Observable and its tests, whose callbacks cross threads
# and queues) are built into the same program.
set(VK_DISPATCH_TSAN_FOUNDATION "${PROJECT_SOURCE_DIR}/Platform/Foundation")
file(GLOB VK_DISPATCH_TSAN_RUNTIME_SOURCES CONFIGURE_DEPENDS
  "${VK_DISPATCH_TSAN_FOUNDATION}/Dispatch*.cpp")
list(APPEND VK_DISPATCH_TSAN_RUNTIME_SOURCES
  "${VK_DISPATCH_TSAN_FOUNDATION}/CallbackGate.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/HostClock.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/Exception.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/Error.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/Format.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/Observable.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/ObservationToken.cpp"
  "${VK_DISPATCH_TSAN_FOUNDATION}/PropertyTable.cpp")

vk_add_tsan_gtest(NAME DispatchTsanTest
  SOURCES
    ${VK_DISPATCH_TEST_SOURCES}
    "${CMAKE_CURRENT_LIST_DIR}/ObservableTests.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HostClockTest.cpp"
    ${VK_DISPATCH_TSAN_RUNTIME_SOURCES}
    "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp"
  LIBS Qt6::Core GTest::gtest Threads::Threads ${CMAKE_DL_LIBS}
  DEFINITIONS
    PLATFORMFOUNDATION_STATIC_DEFINE
    VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
