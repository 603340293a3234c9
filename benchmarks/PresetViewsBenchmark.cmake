# Rebinding the preset settings views; needs an X server (run under
# scripts/with-test-services).
vk_add_benchmark(NAME PresetViewsBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetViewsBenchmark.cpp" LIBS VortiqKelvaneApp GUI)
