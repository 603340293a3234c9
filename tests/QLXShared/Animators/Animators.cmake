vk_add_gtest(NAME QLXSharedAnimatorsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AnimatorsTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/AnimatorTarget.h"
  LIBS QLXShared
  LABELS unit
  AUTOMOC)
