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

add_executable(DispatchTsanTest
  ${VK_DISPATCH_TEST_SOURCES}
  "${CMAKE_CURRENT_LIST_DIR}/ObservableTests.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/HostClockTest.cpp"
  ${VK_DISPATCH_TSAN_RUNTIME_SOURCES}
  "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
  "${PROJECT_SOURCE_DIR}/tests/support/VkTest.cpp")
vk_target_defaults(DispatchTsanTest)
target_compile_definitions(DispatchTsanTest PRIVATE
  PLATFORMFOUNDATION_STATIC_DEFINE
  VK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
target_compile_options(DispatchTsanTest PRIVATE -fsanitize=thread -g -O1 -fno-omit-frame-pointer)
target_link_options(DispatchTsanTest PRIVATE -fsanitize=thread)
target_link_libraries(DispatchTsanTest PRIVATE Qt6::Core GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(DispatchTsanTest PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
gtest_discover_tests(DispatchTsanTest
  TEST_PREFIX "tsan."
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  PROPERTIES
    LABELS "unit;tsan"
    TIMEOUT 300
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
