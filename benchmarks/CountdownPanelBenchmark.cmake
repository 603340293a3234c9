# The countdown's picture frame by frame and the control panel's polls with
# their repaint (widgets: the shared main's GUI application object).
vk_add_benchmark(NAME CountdownPanelBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/CountdownPanelBenchmark.cpp" LIBS QLXSharedEditing GUI)
