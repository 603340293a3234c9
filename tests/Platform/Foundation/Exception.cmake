vk_add_gtest(NAME ExceptionTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/ExceptionTest.cpp" LIBS PlatformFoundation LABELS unit)
