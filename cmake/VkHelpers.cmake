# Build helpers shared by every library, program, test and benchmark.
include(GenerateExportHeader)

set(VK_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${VK_GENERATED_INCLUDE_DIR}")

find_program(VK_CCACHE ccache)
if(VK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${VK_CCACHE}" CACHE STRING "" FORCE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VK_CCACHE}" CACHE STRING "" FORCE)
endif()

# Warnings, language level, hidden symbols and include roots for our own code.
# Includes are spelled from the repository root:
#   #include "Platform/Foundation/DispatchQueue.h"
#   #include "QLXShared/Source/Logging/Foo.h"
function(vk_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<BOOL:${VK_WERROR}>:-Werror>)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
    "$<BUILD_INTERFACE:${VK_GENERATED_INCLUDE_DIR}>")
endfunction()

# Precompiled headers for the heavy third-party headers.
#   QT     QtCore/QtGui essentials      FFMPEG libav* C headers
#   WIDGETS Qt Widgets                  OSG    OpenSceneGraph core
function(vk_target_pch target)
  set(headers)
  foreach(kind IN LISTS ARGN)
    list(APPEND headers "${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h")
  endforeach()
  if(headers)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# vk_add_library(<name> DIR <folder> [EXPORT_MACRO <M>]
#                [LINK <public libs>...] [PRIVATE_LINK <libs>...]
#                [AUTOMOC] [PCH <kinds>...])
# A shared library from every .cpp/.h below <folder> (recursively). The export
# header "<name>Export.h" defines <M> (default: <NAME>_EXPORT).
function(vk_add_library name)
  cmake_parse_arguments(A "AUTOMOC" "DIR;EXPORT_MACRO" "LINK;PRIVATE_LINK;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${A_DIR}/*.cpp" "${A_DIR}/*.c" "${A_DIR}/*.h")
  if(NOT A_EXPORT_MACRO)
    string(TOUPPER "${name}_EXPORT" A_EXPORT_MACRO)
  endif()
  # Every library answers its own version, so the application can report
  # which builds of its libraries it loaded.
  set(VK_LIB_NAME ${name})
  set(VK_LIB_EXPORT_MACRO ${A_EXPORT_MACRO})
  set(info "${CMAKE_CURRENT_BINARY_DIR}/${name}LibraryInfo.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/LibraryInfo.cpp.in" "${info}" @ONLY)
  add_library(${name} SHARED ${sources} "${info}")
  vk_target_defaults(${name})
  generate_export_header(${name}
    BASE_NAME ${name}
    EXPORT_MACRO_NAME ${A_EXPORT_MACRO}
    EXPORT_FILE_NAME "${VK_GENERATED_INCLUDE_DIR}/${name}Export.h")
  target_link_libraries(${name} PUBLIC ${A_LINK} PRIVATE ${A_PRIVATE_LINK})
  set_target_properties(${name} PROPERTIES
    AUTOMOC ${A_AUTOMOC}
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
  if(A_PCH)
    vk_target_pch(${name} ${A_PCH})
  endif()
endfunction()

# vk_add_gtest(NAME <n> SOURCES <files>... [LIBS <libs>...]
#              [LABELS <labels>...] [RESOURCE_LOCK <names>...]
#              [GUI] [TIMEOUT <seconds>] [AUTOMOC])
# A GoogleTest program whose cases are discovered when ctest runs (inside the
# test services, so GUI programs find the X server). GUI programs get a
# QApplication, others a QCoreApplication; both have the main event loop.
# Cases that share a resource of the test services (the sound played into the
# microphone feed, the server's default output) name it in RESOURCE_LOCK, so
# ctest never runs two of them at once.
function(vk_add_gtest)
  cmake_parse_arguments(A "GUI;AUTOMOC" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  vk_target_defaults(${A_NAME})
  if(A_GUI)
    target_link_libraries(${A_NAME} PRIVATE vk_test_main_gui)
  else()
    target_link_libraries(${A_NAME} PRIVATE vk_test_main)
  endif()
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${A_NAME} PROPERTIES
    AUTOMOC ${A_AUTOMOC}
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  gtest_discover_tests(${A_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${A_NAME}_TESTS
    PROPERTIES TIMEOUT ${A_TIMEOUT})
  # Labels are a list, which gtest_discover_tests would split apart: set them
  # from a second file that ctest includes after the discovered tests.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_labels.cmake")
  file(WRITE "${labels_file}"
    "foreach(vk_test IN LISTS ${A_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${vk_test}\" PROPERTIES LABELS \"${A_LABELS}\")\n"
    "endforeach()\n")
  if(A_RESOURCE_LOCK)
    file(APPEND "${labels_file}"
      "foreach(vk_test IN LISTS ${A_NAME}_TESTS)\n"
      "  set_tests_properties(\"\${vk_test}\" PROPERTIES RESOURCE_LOCK \"${A_RESOURCE_LOCK}\")\n"
      "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# vk_add_benchmark(NAME <n> SOURCES <files>... [LIBS <libs>...])
function(vk_add_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  vk_target_defaults(${A_NAME})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} vk_bench_main benchmark::benchmark)
  set_target_properties(${A_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
endfunction()
