# Build helpers shared by every library, program, test and benchmark.
include(GenerateExportHeader)

set(VK_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${VK_GENERATED_INCLUDE_DIR}")

find_program(VK_CCACHE ccache)
if(VK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${VK_CCACHE}" CACHE STRING "" FORCE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VK_CCACHE}" CACHE STRING "" FORCE)
endif()

# The linker: mold, else lld, where installed (both link the test programs
# against the big libraries in a fraction of the time of the default one).
set(VK_LINKER "" CACHE STRING "Linker for -fuse-ld= (default: mold, else lld, else the compiler's own)")
if(NOT VK_LINKER)
  find_program(VK_MOLD mold)
  find_program(VK_LLD ld.lld)
  if(VK_MOLD)
    set(VK_LINKER mold)
  elseif(VK_LLD)
    set(VK_LINKER lld)
  endif()
endif()
if(VK_LINKER)
  add_link_options(-fuse-ld=${VK_LINKER})
endif()

# Warnings, language level, hidden symbols and include roots for our own code.
# Includes are spelled from the repository root:
#   #include "Platform/Foundation/DispatchQueue.h"
#   #include "QLXShared/Source/Logging/Foo.h"
function(vk_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<BOOL:${VK_WERROR}>:-Werror>
    # In a unity unit every file is an included one, and g++ then warns of
    # each class with a member of a file-local type, which is sound.
    $<$<AND:$<BOOL:${VK_UNITY_BUILD}>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
    "$<BUILD_INTERFACE:${VK_GENERATED_INCLUDE_DIR}>")
endfunction()

# Unity builds: each library, test program and tool compiles its sources in
# batches of VK_UNITY_BATCH_SIZE files per translation unit. Nearly all of a
# unit's compile time goes to the Qt, FFmpeg, OpenSceneGraph and GoogleTest
# headers it includes, so a batch costs little more than one of its files.
# File-local names (anonymous namespaces, statics) must therefore be unique
# within a target; a file that cannot share a unit sets the source property
# SKIP_UNITY_BUILD_INCLUSION.
option(VK_UNITY_BUILD "Compile sources in batches (unity builds)" ON)
set(VK_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity translation unit")
set(CMAKE_UNITY_BUILD ${VK_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VK_UNITY_BATCH_SIZE})

# vk_add_library(<name> DIR <folder> [EXPORT_MACRO <M>]
#                [LINK <public libs>...] [PRIVATE_LINK <libs>...]
#                [AUTOMOC] [EXCLUDE_REGEX <regex>])
# A shared library from every .cpp/.h below <folder> (recursively), less the
# files whose path matches EXCLUDE_REGEX (a program's entry point). The export
# header "<name>Export.h" defines <M> (default: <NAME>_EXPORT).
function(vk_add_library name)
  cmake_parse_arguments(A "AUTOMOC" "DIR;EXPORT_MACRO;EXCLUDE_REGEX" "LINK;PRIVATE_LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${A_DIR}/*.cpp" "${A_DIR}/*.c" "${A_DIR}/*.h")
  if(A_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${A_EXCLUDE_REGEX}")
  endif()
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
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
    INSTALL_RPATH "$ORIGIN")
  # Installed beside each other in a private folder, found by the program
  # through its run path.
  install(TARGETS ${name} LIBRARY DESTINATION "lib/vortiq-kelvane")
endfunction()

# vk_add_gtest(NAME <n> SOURCES <files>... [LIBS <libs>...]
#              [LABELS <labels>...] [RESOURCE_LOCK <names>...]
#              [RUN_SERIAL | RUN_SERIAL_MATCHING <regex>]
#              [GUI] [TIMEOUT <seconds>] [AUTOMOC] [OWN_TARGET])
# GoogleTest suites. Their sources go into one test program per tested area:
# tests/Platform/<Area>/… into Platform<Area>TestSuite, tests/<Folder>/… into
# <Folder>TestSuite, with "Gui" before "TestSuite" for suites that need a
# QApplication (GUI) instead of a QCoreApplication. The program compiles them
# as a unity build, so file-local names must be unique across the program.
# A call whose sources need definitions or dependencies of their own says
# OWN_TARGET: its sources then go into an object library <n> that the
# fragment can give them (target_compile_definitions(<n> PRIVATE …)), linked
# into the same program. ctest still runs every case in a process of its own,
# so cases stay isolated from each other. Cases are discovered when ctest runs
# (inside the test services, so GUI programs find the X server), each call's
# by the suites its own sources define, and get that call's labels, time-out
# and resource locks. Cases that share a resource of the test services (the
# sound played into the microphone feed, the server's default output, the X
# server's monitors, a well-known bus name) name it in RESOURCE_LOCK, so ctest
# never runs two of them at once. Cases that must not share the machine or
# a service with any other test at all (they time a real-time grab, or look
# at what the whole X or sound server does) run alone: RUN_SERIAL for every
# case of the call, RUN_SERIAL_MATCHING for the cases whose full name
# ("Suite.Case") matches the regular expression. Suite names must be unique
# across one area's program.
function(vk_add_gtest)
  cmake_parse_arguments(A "GUI;AUTOMOC;OWN_TARGET;RUN_SERIAL" "NAME;TIMEOUT;RUN_SERIAL_MATCHING"
    "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(A_RUN_SERIAL AND A_RUN_SERIAL_MATCHING)
    message(FATAL_ERROR "vk_add_gtest(${A_NAME}): RUN_SERIAL and RUN_SERIAL_MATCHING exclude each other")
  endif()
  if(A_RUN_SERIAL)
    set(A_RUN_SERIAL_MATCHING ".")
  endif()
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_LIST_DIR}")
  string(REPLACE "/" ";" parts "${rel}")
  list(GET parts 0 group)
  list(LENGTH parts depth)
  if(group STREQUAL "Platform" AND depth GREATER 1)
    list(GET parts 1 area)
    string(APPEND group "${area}")
  endif()
  if(A_GUI)
    string(APPEND group "Gui")
  endif()
  string(APPEND group "TestSuite")

  # A helper source named by several calls of one program is compiled once.
  get_property(claimed GLOBAL PROPERTY VK_GTEST_SOURCES_${group})
  set(own)
  foreach(source IN LISTS A_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_LIST_DIR}")
    if(NOT source IN_LIST claimed)
      list(APPEND own "${source}")
      list(APPEND claimed "${source}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VK_GTEST_SOURCES_${group} "${claimed}")

  if(A_OWN_TARGET)
    if(NOT own)
      message(FATAL_ERROR "vk_add_gtest(${A_NAME}): OWN_TARGET needs sources of its own")
    endif()
    add_library(${A_NAME} OBJECT ${own})
    vk_target_defaults(${A_NAME})
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS} vk_test_common)
    set_target_properties(${A_NAME} PROPERTIES AUTOMOC ${A_AUTOMOC})
    set_property(GLOBAL APPEND PROPERTY VK_GTEST_OBJECTS_${group} ${A_NAME})
  else()
    set_property(GLOBAL APPEND PROPERTY VK_GTEST_PROGRAM_SOURCES_${group} ${own})
    set_property(GLOBAL APPEND PROPERTY VK_GTEST_PROGRAM_LIBS_${group} ${A_LIBS})
    if(A_AUTOMOC)
      set_property(GLOBAL PROPERTY VK_GTEST_AUTOMOC_${group} ON)
    endif()
  endif()

  # The suites this call defines, as a GoogleTest filter.
  set(filter)
  foreach(source IN LISTS own)
    if(source MATCHES "\\.(cpp|cc)$")
      file(STRINGS "${source}" lines REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z0-9_]+")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t]*([A-Za-z0-9_]+).*" "\\3" suite "${line}")
        list(APPEND filter "${suite}.*" "*/${suite}.*" "${suite}/*")
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES filter)
  list(JOIN filter ":" filter)

  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  get_property(groups GLOBAL PROPERTY VK_GTEST_GROUPS)
  if(NOT group IN_LIST groups)
    set_property(GLOBAL APPEND PROPERTY VK_GTEST_GROUPS ${group})
    set_property(GLOBAL PROPERTY VK_GTEST_GUI_${group} ${A_GUI})
  endif()
  set_property(GLOBAL APPEND PROPERTY VK_GTEST_MEMBERS_${group} ${A_NAME})
  set_property(GLOBAL PROPERTY VK_GTEST_FILTER_${A_NAME} "${filter}")
  set_property(GLOBAL PROPERTY VK_GTEST_TIMEOUT_${A_NAME} "${A_TIMEOUT}")
  set_property(GLOBAL PROPERTY VK_GTEST_LABELS_${A_NAME} "${A_LABELS}")
  set_property(GLOBAL PROPERTY VK_GTEST_LOCKS_${A_NAME} "${A_RESOURCE_LOCK}")
  set_property(GLOBAL PROPERTY VK_GTEST_SERIAL_${A_NAME} "${A_RUN_SERIAL_MATCHING}")
  set_property(GLOBAL PROPERTY VK_GTEST_OWN_SOURCES_${A_NAME} "${own}")
endfunction()

# vk_gtest_shared_resource(<lock> SOURCES <test files>...)
# Every case of a vk_add_gtest call that compiles one of these files takes
# <lock> as well as its own: for resources that tests in many folders change
# or assume (the X server's monitors, say).
function(vk_gtest_shared_resource lock)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  foreach(source IN LISTS A_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_LIST_DIR}")
    set_property(GLOBAL APPEND PROPERTY VK_GTEST_SHARED_LOCKS_${source} ${lock})
  endforeach()
endfunction()

# Makes the test programs of every vk_add_gtest call and registers their
# cases with ctest. Called once, after every fragment.
function(vk_finish_gtests)
  # Fragments' own include files refer to the discovered cases, so ctest must
  # read them after the discovery files made here.
  get_property(fragment_includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES "")
  get_property(groups GLOBAL PROPERTY VK_GTEST_GROUPS)
  foreach(group IN LISTS groups)
    get_property(gui GLOBAL PROPERTY VK_GTEST_GUI_${group})
    get_property(members GLOBAL PROPERTY VK_GTEST_MEMBERS_${group})
    get_property(objects GLOBAL PROPERTY VK_GTEST_OBJECTS_${group})
    get_property(sources GLOBAL PROPERTY VK_GTEST_PROGRAM_SOURCES_${group})
    get_property(libs GLOBAL PROPERTY VK_GTEST_PROGRAM_LIBS_${group})
    get_property(automoc GLOBAL PROPERTY VK_GTEST_AUTOMOC_${group})
    list(REMOVE_DUPLICATES libs)
    if(NOT sources)
      # Only object libraries of their own: the program still needs a source.
      set(sources "${PROJECT_SOURCE_DIR}/tests/support/TestProgram.cpp")
    endif()
    add_executable(${group} ${sources})
    vk_target_defaults(${group})
    if(gui)
      target_link_libraries(${group} PRIVATE vk_test_main_gui)
    else()
      target_link_libraries(${group} PRIVATE vk_test_main)
    endif()
    target_link_libraries(${group} PRIVATE ${objects} ${libs} vk_test_common)
    if(automoc)
      set_target_properties(${group} PROPERTIES AUTOMOC ON)
    endif()
    # Stack traces name the test program's own functions only when its
    # symbols are visible to the dynamic linker.
    set_target_properties(${group} PROPERTIES
      ENABLE_EXPORTS ON
      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    foreach(member IN LISTS members)
      get_property(filter GLOBAL PROPERTY VK_GTEST_FILTER_${member})
      if(NOT filter)
        continue()
      endif()
      get_property(timeout GLOBAL PROPERTY VK_GTEST_TIMEOUT_${member})
      get_property(labels GLOBAL PROPERTY VK_GTEST_LABELS_${member})
      get_property(locks GLOBAL PROPERTY VK_GTEST_LOCKS_${member})
      get_property(serial GLOBAL PROPERTY VK_GTEST_SERIAL_${member})
      get_property(sources GLOBAL PROPERTY VK_GTEST_OWN_SOURCES_${member})
      foreach(source IN LISTS sources)
        get_property(shared GLOBAL PROPERTY VK_GTEST_SHARED_LOCKS_${source})
        list(APPEND locks ${shared})
      endforeach()
      # Sound tests share the test server's speakers and microphone feed:
      # what one plays, another would hear.
      if("audio" IN_LIST labels)
        list(APPEND locks pulse_microphone_feed pulse_default_output)
      endif()
      list(REMOVE_DUPLICATES locks)
      gtest_discover_tests(${group}
        TEST_FILTER "${filter}"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${member}_TESTS
        PROPERTIES TIMEOUT ${timeout})
      # Labels and locks are lists, which gtest_discover_tests would split
      # apart: set them from a second file that ctest includes after the
      # discovered tests.
      set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${member}_labels.cmake")
      file(WRITE "${labels_file}"
        "foreach(vk_test IN LISTS ${member}_TESTS)\n"
        "  set_tests_properties(\"\${vk_test}\" PROPERTIES LABELS \"${labels}\")\n"
        "endforeach()\n")
      if(locks)
        file(APPEND "${labels_file}"
          "foreach(vk_test IN LISTS ${member}_TESTS)\n"
          "  set_tests_properties(\"\${vk_test}\" PROPERTIES RESOURCE_LOCK \"${locks}\")\n"
          "endforeach()\n")
      endif()
      if(serial)
        file(APPEND "${labels_file}"
          "foreach(vk_test IN LISTS ${member}_TESTS)\n"
          "  if(vk_test MATCHES [==[${serial}]==])\n"
          "    set_tests_properties(\"\${vk_test}\" PROPERTIES RUN_SERIAL TRUE)\n"
          "  endif()\n"
          "endforeach()\n")
      endif()
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endforeach()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${fragment_includes})
endfunction()

# vk_add_tsan_gtest(NAME <n> SOURCES <files>... LIBS <libs>...
#                   [DEFINITIONS <definitions>...] [OPTIONS <compile options>...])
# A ThreadSanitizer build of some suites: a program of its own whose sources
# (the suites, the code they exercise compiled in so that every access in it
# is instrumented, and TestMain.cpp) are built with -fsanitize=thread. Its
# cases run as "tsan.<suite>.<case>" with the labels unit and tsan, and stop
# at the sanitizer's first report.
function(vk_add_tsan_gtest)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS;DEFINITIONS;OPTIONS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  vk_target_defaults(${A_NAME})
  if(A_DEFINITIONS)
    target_compile_definitions(${A_NAME} PRIVATE ${A_DEFINITIONS})
  endif()
  target_compile_options(${A_NAME} PRIVATE -fsanitize=thread -g -O1 -fno-omit-frame-pointer ${A_OPTIONS})
  target_link_options(${A_NAME} PRIVATE -fsanitize=thread)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  set_target_properties(${A_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${A_NAME}
    TEST_PREFIX "tsan."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "unit;tsan"
      TIMEOUT 300
      ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
endfunction()

# vk_add_benchmark(NAME <n> SOURCES <files>... [LIBS <libs>...])
function(vk_add_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  vk_target_defaults(${A_NAME})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} vk_bench_main benchmark::benchmark)
  set_target_properties(${A_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
  add_dependencies(benchmarks ${A_NAME})
endfunction()
