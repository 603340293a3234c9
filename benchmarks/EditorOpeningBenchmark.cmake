# The editing window opening a 1-hour movie beside a 1-minute one, and the
# half-way thumbnail beside ffmpeg (the editor needs a QApplication).
vk_add_benchmark(NAME EditorOpeningBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditorOpeningBenchmark.cpp" LIBS VortiqKelvaneApp GUI)
