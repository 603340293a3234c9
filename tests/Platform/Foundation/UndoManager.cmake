vk_add_gtest(NAME UndoManagerTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/UndoManagerTest.cpp" LIBS PlatformFoundation LABELS unit)
