vk_add_gtest(NAME MatrixTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/MatrixTest.cpp" LIBS QLXShared LABELS unit)
