vk_add_gtest(NAME FormatTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/FormatTest.cpp" LIBS PlatformFoundation LABELS unit)
