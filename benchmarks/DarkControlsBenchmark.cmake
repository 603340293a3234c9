# Offscreen repaint of a window of dark controls (widgets: the shared main's
# GUI application object).
vk_add_benchmark(NAME DarkControlsBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/DarkControlsBenchmark.cpp" LIBS QLXSharedModern GUI)
