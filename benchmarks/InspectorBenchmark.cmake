# The inspector: selection changes over 100 segments and the undo history of
# 10,000 steps (widgets: the shared main's GUI application object).
vk_add_benchmark(NAME InspectorBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/InspectorBenchmark.cpp" LIBS QLXSharedEditing GUI)
