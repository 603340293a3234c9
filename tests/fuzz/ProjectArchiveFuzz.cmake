# The project archive fuzz target. The model is built with the main compiler,
# so this program carries its own mutating driver and runs in the main build:
# ctest runs the committed seeds (a project of every segment kind, written by
# `project_archive_fuzzer --write-seeds tests/fuzz/project-seeds`) and a
# bounded number of inputs mutated from them.
add_executable(project_archive_fuzzer "${CMAKE_CURRENT_LIST_DIR}/ProjectArchiveFuzzer.cpp")
vk_target_defaults(project_archive_fuzzer)
target_link_libraries(project_archive_fuzzer PRIVATE QLXSharedEditing)
set_target_properties(project_archive_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
add_test(NAME ProjectArchiveFuzz
  COMMAND ${VK_TEST_NICE_COMMAND} $<TARGET_FILE:project_archive_fuzzer> "${CMAKE_CURRENT_LIST_DIR}/project-seeds" 4000 1)
set_tests_properties(ProjectArchiveFuzz PROPERTIES LABELS "slow;unit" TIMEOUT 600)
