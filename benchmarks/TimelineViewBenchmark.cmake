# Frames of the timeline views (scroll, zoom and playhead steps on a
# 10,000-segment project through the host widget) beside a plain layer tree,
# and a segment drag through the top view beside the drag manager alone.
vk_add_benchmark(NAME TimelineViewBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/TimelineViewBenchmark.cpp" LIBS QLXSharedEditing GUI)
