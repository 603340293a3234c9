# A timeline-like layer tree painted through the host widget (widgets: the
# shared main's GUI application object).
vk_add_benchmark(NAME LayerHostBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerHostBenchmark.cpp" LIBS PlatformLayers GUI)
