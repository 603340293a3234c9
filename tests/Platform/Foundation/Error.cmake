vk_add_gtest(NAME ErrorTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/ErrorTest.cpp" LIBS PlatformFoundation LABELS unit)
