# The shell: the real program's launch to its first painted main window
# beside a bare Qt Widgets window, and the main window's mode-switch and
# gulp frames. Needs the test services (scripts/with-test-services).
add_executable(vk_bench_bare_window "${CMAKE_CURRENT_LIST_DIR}/ShellBenchBareWindow.cpp")
vk_target_defaults(vk_bench_bare_window)
target_link_libraries(vk_bench_bare_window PRIVATE Qt6::Widgets)
vk_add_benchmark(NAME ShellBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ShellBenchmark.cpp"
  LIBS VortiqKelvaneApp PkgConfig::XCB
  GUI)
add_dependencies(ShellBenchmark vortiq-kelvane vk_bench_bare_window)
target_compile_definitions(ShellBenchmark PRIVATE VK_PROGRAM="$<TARGET_FILE:vortiq-kelvane>"
  VK_BARE_WINDOW="$<TARGET_FILE:vk_bench_bare_window>")
