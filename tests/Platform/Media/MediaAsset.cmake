# Movie files read through libavformat: tracks, handler names, rates and sizes.
vk_add_gtest(NAME MediaAssetTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/MediaAssetTest.cpp"
  LIBS PlatformMedia
  LABELS unit media
  TIMEOUT 120)

# Every reader opens local files only, whatever a file names inside it.
vk_add_gtest(NAME MediaLocalFileOnlyTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LocalFileOnlyTest.cpp"
  LIBS PlatformMedia Qt6::Network
  LABELS unit media)

# FFmpeg's container library is loaded at its first use: the media libraries
# do not need it, and a program linking them starts without it (the probe
# reads a movie on eight threads at once as its first use).
add_executable(vk_format_on_demand_probe "${PROJECT_SOURCE_DIR}/tests/support/FormatOnDemandProbe.cpp")
vk_target_defaults(vk_format_on_demand_probe)
target_include_directories(vk_format_on_demand_probe SYSTEM PRIVATE ${FFMPEG_INCLUDE_DIRS})
target_link_libraries(vk_format_on_demand_probe PRIVATE PlatformMedia)
set_target_properties(vk_format_on_demand_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
vk_add_gtest(NAME MediaFormatOnDemandTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FormatLibraryOnDemandTest.cpp"
  LIBS PlatformMedia PlatformPlayback
  LABELS unit media
  TIMEOUT 300
  OWN_TARGET)
add_dependencies(MediaFormatOnDemandTest vk_format_on_demand_probe)
target_compile_definitions(MediaFormatOnDemandTest PRIVATE
  VK_FORMAT_PROBE="$<TARGET_FILE:vk_format_on_demand_probe>")
