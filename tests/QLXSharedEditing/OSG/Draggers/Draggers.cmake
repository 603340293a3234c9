# The selection handles' scene-graph pieces: names, pictures, the pick disc,
# the stencil blob and rescaling for another backing scale.
vk_add_gtest(NAME OSGConfigTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/OSGConfigTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)
