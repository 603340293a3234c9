# Property animation transactions and the presentation proxy, ticked by the
# real main event loop.
vk_add_gtest(NAME PropertyAnimationTransactionTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropertyAnimationTransactionTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/PresentationProxyTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
