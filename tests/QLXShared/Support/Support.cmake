# The support request, relaunch and process lookup. SupportProbe is a program
# that loads the base library and acts as the application; SupportArgRecorder
# stands in for the programs the application starts and writes down the
# arguments it got; SupportRelaunchTool is the relaunch tool's program.

add_executable(SupportProbe "${CMAKE_CURRENT_LIST_DIR}/SupportProbe.cpp")
vk_target_defaults(SupportProbe)
target_link_libraries(SupportProbe PRIVATE QLXShared Qt6::Widgets)
set_target_properties(SupportProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

add_executable(SupportArgRecorder "${CMAKE_CURRENT_LIST_DIR}/SupportArgRecorder.cpp")
vk_target_defaults(SupportArgRecorder)
target_link_libraries(SupportArgRecorder PRIVATE Qt6::Core)
set_target_properties(SupportArgRecorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

add_executable(SupportRelaunchTool "${CMAKE_CURRENT_LIST_DIR}/SupportRelaunchTool.cpp")
vk_target_defaults(SupportRelaunchTool)
target_link_libraries(SupportRelaunchTool PRIVATE QLXShared Qt6::Core)
set_target_properties(SupportRelaunchTool PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

vk_add_gtest(NAME QLXSharedSupportTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/SupportRulesTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessLookupTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SupportProgramsTest.cpp"
  LIBS QLXShared
  LABELS unit x11
  TIMEOUT 180
  OWN_TARGET)
add_dependencies(QLXSharedSupportTest SupportProbe SupportArgRecorder SupportRelaunchTool)
target_compile_definitions(QLXSharedSupportTest PRIVATE
  VK_SUPPORT_PROBE="$<TARGET_FILE:SupportProbe>"
  VK_ARG_RECORDER="$<TARGET_FILE:SupportArgRecorder>"
  VK_RELAUNCH_TOOL="$<TARGET_FILE:SupportRelaunchTool>")
