vk_add_gtest(NAME ErrorTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/ErrorTest.cpp" LIBS PlatformFoundation LABELS unit)

# One list of the codes of kPlatformErrorDomain: every class's code is in it, each once.
vk_add_gtest(NAME PlatformErrorCodesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PlatformErrorCodesTest.cpp"
  LIBS PlatformFoundation PlatformMedia PlatformGL PlatformPlayback
  LABELS unit)
