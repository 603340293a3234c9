vk_add_gtest(NAME FoundationValueHelpersTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/ValueHelpersTest.cpp" LIBS PlatformFoundation LABELS unit)
