# The application bundle's info values: written into the resource folder as
# "Info.plist" (installed with it) and compiled into PlatformBundle, so the
# program knows its name, identifier and versions also without the file.
#
# The build number ("CFBundleVersion") is VK_BUILD_NUMBER when given
# (-DVK_BUILD_NUMBER=1234), else the number of commits of the source tree
# when it is configured, else 1.
set(VK_BUNDLE_NAME "Vortiq Kelvane")
set(VK_BUNDLE_EXECUTABLE "vortiq-kelvane")
set(VK_BUNDLE_IDENTIFIER "com.quillobrantex.Vortiq-Kelvane")
set(VK_BUNDLE_SHORT_VERSION "${PROJECT_VERSION}")
set(VK_BUNDLE_RESOURCE_FOLDER "share/vortiq-kelvane")

if(NOT DEFINED VK_BUILD_NUMBER OR VK_BUILD_NUMBER STREQUAL "")
  set(VK_BUILD_NUMBER 1)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE vk_commit_count
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE vk_git_result)
    if(vk_git_result EQUAL 0 AND vk_commit_count MATCHES "^[0-9]+$")
      set(VK_BUILD_NUMBER "${vk_commit_count}")
    endif()
  endif()
endif()
if(NOT VK_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VK_BUILD_NUMBER must be a whole number, not \"${VK_BUILD_NUMBER}\"")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/Info.plist.in"
  "${CMAKE_BINARY_DIR}/${VK_BUNDLE_RESOURCE_FOLDER}/Info.plist" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/BundleInfoDefaults.cpp.in"
  "${CMAKE_CURRENT_BINARY_DIR}/BundleInfoDefaults.cpp" @ONLY)
target_sources(PlatformBundle PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/BundleInfoDefaults.cpp")

install(FILES "${CMAKE_BINARY_DIR}/${VK_BUNDLE_RESOURCE_FOLDER}/Info.plist"
  DESTINATION "${VK_BUNDLE_RESOURCE_FOLDER}")
