vk_add_gtest(NAME VectorQuaternionTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/VectorQuaternionTest.cpp" LIBS QLXShared LABELS unit)
