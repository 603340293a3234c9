# A global hot key's press (typed through the X server's test extension) to
# its action on the main thread, beside the same press reaching a listen-only
# event tap's callback. Needs the test X server (scripts/with-test-services).
vk_add_benchmark(NAME HotKeyBenchmark
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/HotKeyBenchmark.cpp"
    "${PROJECT_SOURCE_DIR}/tests/Platform/Input/XTestInjector.cpp"
  LIBS PlatformInput PkgConfig::XCB_INPUT)
