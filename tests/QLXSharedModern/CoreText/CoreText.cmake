# Text frames: measuring, fitting and drawing with DejaVu Sans.
vk_add_gtest(NAME ModernCoreTextTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CoreTextFrameTest.cpp"
  LIBS QLXSharedModern
  LABELS ui
  GUI)
