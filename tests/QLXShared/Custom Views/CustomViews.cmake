# Custom views and controls on the test X server: crop view geometry, link
# detection and following, draggable links, toggle buttons, image view, tool
# tip, and the table, outline, tree, splitter and menu additions.
vk_add_gtest(NAME QLXSharedCustomViewsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/CropViewTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/URLTextViewTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/DraggableLinkTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ToggleButtonsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ImageViewAndToolTipTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/ViewCategoriesTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/WidgetTestSupport.h"
  LIBS QLXShared
  LABELS ui x11
  GUI AUTOMOC)
