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
# mold 1.x can place a program's thread-local data (.tbss alone) a page past
# the end of its code, so the read-only-after-relocation range starts on a
# page that no segment maps and the loader stops ("cannot apply additional
# memory protection after relocation"), depending on the code's size. Each
# segment starting on a page of its own keeps the range inside the mapped
# segments.
if(VK_LINKER STREQUAL "mold")
  add_link_options(LINKER:-z,separate-loadable-segments)
endif()
# A program or library records only the libraries it uses. Debian's g++ links
# so by itself, clang does not: a clang-built program loaded some 60 more
# libraries at every start (245 against 181), and the dynamic loader searched
# them all.
add_link_options(-Wl,--as-needed)

# Whether a target is compiled by g++: the build's compiler is, or the target
# is one that vk_add_tsan_gtest hands to g++ under another compiler (its
# VK_BUILT_BY_GXX property). A generator expression, for per-compiler flags.
set(VK_TARGET_IS_GNU "$<OR:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:VK_BUILT_BY_GXX>>>")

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
    $<$<AND:$<BOOL:${VK_UNITY_BUILD}>,${VK_TARGET_IS_GNU}>:-Wno-subobject-linkage>
    # clang's -Wall goes further than g++'s in two places the code means what
    # it says: a typeid of a dereferenced smart pointer (evaluated on purpose)
    # and a scene-graph dragger's own setupDefaultGeometry beside its base's.
    $<$<AND:$<CXX_COMPILER_ID:Clang>,$<NOT:${VK_TARGET_IS_GNU}>>:-Wno-potentially-evaluated-expression
                                                                -Wno-overloaded-virtual>)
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
# The test programs are compiled at -O0, where the headers are most of a
# unit's time, so their batches are twice as large: two 16-file units of the
# editing GUI tests took 57 CPU-seconds, the same 32 files in one unit 45.
set(VK_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Source files per unity translation unit of a test program")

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
  # A library's calls of its own exported functions (its classes' virtual
  # functions in their tables above all) are bound when it is linked, not
  # looked up by the dynamic loader at every start among the 240 libraries
  # the application loads.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  set_target_properties(${name} PROPERTIES
    AUTOMOC ${A_AUTOMOC}
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
    INSTALL_RPATH "$ORIGIN")
  # Installed beside each other in a private folder, found by the program
  # through its run path.
  install(TARGETS ${name} LIBRARY DESTINATION "lib/vortiq-kelvane")
endfunction()

# vk_gtest_cases_of(<suites variable> <cases variable> <sources>...)
# The GoogleTest suites ("Suite") and cases ("Suite.Case") that the C++
# sources define, read from their TEST, TEST_F, TEST_P and TYPED_TEST lines.
function(vk_gtest_cases_of suites_variable cases_variable)
  set(suites)
  set(cases)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.(cpp|cc)$")
      file(READ "${source}" text)
      string(PREPEND text "\n")
      string(REGEX MATCHALL
        "\n[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z0-9_]+"
        found "${text}")
      foreach(match IN LISTS found)
        string(REGEX REPLACE
          "^\n[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t\r\n]*([A-Za-z0-9_]+)[ \t\r\n]*,[ \t\r\n]*([A-Za-z0-9_]+)$"
          "\\3;\\4" pair "${match}")
        list(GET pair 0 suite)
        list(GET pair 1 case)
        list(APPEND suites "${suite}")
        list(APPEND cases "${suite}.${case}")
      endforeach()
    endif()
  endforeach()
  if(suites)
    list(REMOVE_DUPLICATES suites)
    list(REMOVE_DUPLICATES cases)
  endif()
  set(${suites_variable} "${suites}" PARENT_SCOPE)
  set(${cases_variable} "${cases}" PARENT_SCOPE)
endfunction()

# vk_gtest_cases_except(<variable> <call> <option> <regex> <which> <flag> <cases>)
# Sets <variable> to an expression that names, one by one, the cases of
# <cases> that <regex> (given as <option> of vk_add_gtest(<call>)) does not
# match. Fails the configuration when it matches no case or every case
# ("<which>" describes the cases; <flag> is the option to leave out then).
function(vk_gtest_cases_except variable call option regex which flag cases)
  set(named)
  set(excepted FALSE)
  foreach(case IN LISTS cases)
    if(case MATCHES "${regex}")
      set(excepted TRUE)
    else()
      string(REPLACE "." "\\." escaped "${case}")
      list(APPEND named "${escaped}")
    endif()
  endforeach()
  if(NOT excepted)
    message(FATAL_ERROR "vk_add_gtest(${call}): ${option} \"${regex}\" matches no case${which}")
  endif()
  if(NOT named)
    message(FATAL_ERROR "vk_add_gtest(${call}): ${option} matches every case${which}: leave out ${flag}")
  endif()
  list(JOIN named "|" named)
  set(${variable} "^(${named})$" PARENT_SCOPE)
endfunction()

# vk_add_gtest(NAME <n> SOURCES <files>... [LIBS <libs>...]
#              [LABELS <labels>...] [RESOURCE_LOCK <names>...]
#              [RUN_SERIAL [RUN_SERIAL_EXCEPT <regex>] | RUN_SERIAL_MATCHING <regex>]
#              [SERVER_BOUND [SERVER_BOUND_EXCEPT <regex>]] [PROCESS_PER_CASE]
#              [GUI] [TIMEOUT <seconds>] [AUTOMOC] [OWN_TARGET])
# GoogleTest suites. Their sources go into one test program per tested area:
# tests/Platform/<Area>/… into Platform<Area>TestSuite, tests/<Folder>/… into
# <Folder>TestSuite, with "Gui" before "TestSuite" for suites that need a
# QApplication (GUI) instead of a QCoreApplication. The program compiles them
# as a unity build, so file-local names must be unique across the program.
# A call whose sources need definitions or dependencies of their own says
# OWN_TARGET: its sources then go into an object library <n> that the
# fragment can give them (target_compile_definitions(<n> PRIVATE …)), linked
# into the same program. ctest runs each suite in a process of its own (see
# vk_register_gtest_suites), its cases one after the other, each with a home
# and temporary folder of its own; the suites and cases are read from the
# call's own sources, and get that call's labels, time-out (a case's) and
# resource locks. Cases that share a resource of the test services (the
# sound played into the microphone feed, the server's default output, the X
# server's monitors, a well-known bus name) name it in RESOURCE_LOCK, so ctest
# never runs two of them at once. Cases that must not share the machine or
# a service with any other test at all (they time a real-time grab, or look
# at what the whole X or sound server does: see SERVER_BOUND) run alone:
# RUN_SERIAL for every
# case of the call, RUN_SERIAL_MATCHING for the cases whose name
# ("Suite.Case") matches the regular expression. RUN_SERIAL_EXCEPT names the
# cases of a RUN_SERIAL call that touch none of what the others share (pure
# logic, or only locked resources): they run as ordinary tests, and a suite
# added to the call later runs alone until it is named. SERVER_BOUND says
# that the cases which would run alone only watch the whole X or sound server
# (which window is active, who grabs a key, the tray, the server's default
# output, the injected input every client sees), not the clock: they do not
# run beside any other test that uses a test service, but may share the
# cores with the tests that use none (vk_share_test_services).
# SERVER_BOUND_EXCEPT names the cases among them that time a real-time
# recording, playback or a delay: those still run alone. PROCESS_PER_CASE
# runs each case in a process of its own, for suites whose cases meet what an
# earlier case left in the process. Suite names must be unique across one
# area's program.
function(vk_add_gtest)
  cmake_parse_arguments(A "GUI;AUTOMOC;OWN_TARGET;RUN_SERIAL;PROCESS_PER_CASE;SERVER_BOUND"
    "NAME;TIMEOUT;RUN_SERIAL_MATCHING;RUN_SERIAL_EXCEPT;SERVER_BOUND_EXCEPT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK"
    ${ARGN})
  if(A_RUN_SERIAL AND A_RUN_SERIAL_MATCHING)
    message(FATAL_ERROR "vk_add_gtest(${A_NAME}): RUN_SERIAL and RUN_SERIAL_MATCHING exclude each other")
  endif()
  if(A_RUN_SERIAL_EXCEPT AND NOT A_RUN_SERIAL)
    message(FATAL_ERROR "vk_add_gtest(${A_NAME}): RUN_SERIAL_EXCEPT needs RUN_SERIAL")
  endif()
  if(A_RUN_SERIAL)
    set(A_RUN_SERIAL_MATCHING ".")
  endif()
  if(A_SERVER_BOUND AND "${A_RUN_SERIAL_MATCHING}" STREQUAL "")
    message(FATAL_ERROR "vk_add_gtest(${A_NAME}): SERVER_BOUND needs RUN_SERIAL or RUN_SERIAL_MATCHING")
  endif()
  if(A_SERVER_BOUND_EXCEPT AND NOT A_SERVER_BOUND)
    message(FATAL_ERROR "vk_add_gtest(${A_NAME}): SERVER_BOUND_EXCEPT needs SERVER_BOUND")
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

  # The suites and cases this call defines.
  vk_gtest_cases_of(suites cases ${own})

  if(A_RUN_SERIAL_EXCEPT)
    # Every case alone but those matching, listed by name.
    vk_gtest_cases_except(A_RUN_SERIAL_MATCHING "${A_NAME}" RUN_SERIAL_EXCEPT "${A_RUN_SERIAL_EXCEPT}" "" RUN_SERIAL
                          "${cases}")
  endif()

  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()

  set(server "")
  if(A_SERVER_BOUND)
    vk_uses_test_services(uses "${A_GUI}" "${A_LABELS}")
    if(NOT uses)
      message(FATAL_ERROR "vk_add_gtest(${A_NAME}): SERVER_BOUND, but its labels (${A_LABELS}) name no test service")
    endif()
    set(server ".")
    if(A_SERVER_BOUND_EXCEPT)
      # The cases that run alone but for those matching, listed by name.
      set(alone)
      foreach(case IN LISTS cases)
        if(case MATCHES "${A_RUN_SERIAL_MATCHING}")
          list(APPEND alone "${case}")
        endif()
      endforeach()
      vk_gtest_cases_except(server "${A_NAME}" SERVER_BOUND_EXCEPT "${A_SERVER_BOUND_EXCEPT}" " that runs alone"
                            SERVER_BOUND "${alone}")
    endif()
  endif()
  get_property(groups GLOBAL PROPERTY VK_GTEST_GROUPS)
  if(NOT group IN_LIST groups)
    set_property(GLOBAL APPEND PROPERTY VK_GTEST_GROUPS ${group})
    set_property(GLOBAL PROPERTY VK_GTEST_GUI_${group} ${A_GUI})
  endif()
  set_property(GLOBAL APPEND PROPERTY VK_GTEST_MEMBERS_${group} ${A_NAME})
  set_property(GLOBAL PROPERTY VK_GTEST_SUITES_${A_NAME} "${suites}")
  set_property(GLOBAL PROPERTY VK_GTEST_CASES_${A_NAME} "${cases}")
  set_property(GLOBAL PROPERTY VK_GTEST_TIMEOUT_${A_NAME} "${A_TIMEOUT}")
  set_property(GLOBAL PROPERTY VK_GTEST_LABELS_${A_NAME} "${A_LABELS}")
  set_property(GLOBAL PROPERTY VK_GTEST_LOCKS_${A_NAME} "${A_RESOURCE_LOCK}")
  set_property(GLOBAL PROPERTY VK_GTEST_SERIAL_${A_NAME} "${A_RUN_SERIAL_MATCHING}")
  set_property(GLOBAL PROPERTY VK_GTEST_SERVER_${A_NAME} "${server}")
  set_property(GLOBAL PROPERTY VK_GTEST_PER_CASE_${A_NAME} "${A_PROCESS_PER_CASE}")
  set_property(GLOBAL PROPERTY VK_GTEST_OWN_SOURCES_${A_NAME} "${own}")
endfunction()

# The labels a test may carry: those that name a test service it uses (the
# X server, its OpenGL, windows, PulseAudio, media through them, the session
# bus, the whole program) and those that do not.
set(VK_TEST_SERVICE_LABELS x11 gl ui audio media dbus e2e)
set(VK_TEST_OTHER_LABELS unit tsan slow)

# vk_uses_test_services(<variable> <gui> <labels>)
# Whether a test program's run uses a test service: a program with a
# QApplication connects to the X server, others by their labels. A label
# not known here fails the configuration, as it cannot be told apart.
function(vk_uses_test_services variable gui labels)
  set(uses FALSE)
  if(gui)
    set(uses TRUE)
  endif()
  foreach(label IN LISTS labels)
    if(label IN_LIST VK_TEST_SERVICE_LABELS)
      set(uses TRUE)
    elseif(NOT label IN_LIST VK_TEST_OTHER_LABELS)
      message(FATAL_ERROR "test label \"${label}\" is not known: add it to VK_TEST_SERVICE_LABELS if it names "
                          "a test service, else to VK_TEST_OTHER_LABELS (cmake/VkHelpers.cmake)")
    endif()
  endforeach()
  set(${variable} ${uses} PARENT_SCOPE)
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
  get_property(groups GLOBAL PROPERTY VK_GTEST_GROUPS)
  foreach(group IN LISTS groups)
    get_property(gui GLOBAL PROPERTY VK_GTEST_GUI_${group})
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
    set_target_properties(${group} PROPERTIES UNITY_BUILD_BATCH_SIZE ${VK_TEST_UNITY_BATCH_SIZE})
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
    vk_register_gtest_members(${group})
  endforeach()
endfunction()

# vk_register_gtest_members(<program>)
# Registers with ctest the cases of every vk_add_gtest call that went into
# <program>, with their calls' labels, locks, time-outs and ways to run.
function(vk_register_gtest_members group)
  get_property(members GLOBAL PROPERTY VK_GTEST_MEMBERS_${group})
  get_property(gui GLOBAL PROPERTY VK_GTEST_GUI_${group})
  set_property(GLOBAL PROPERTY VK_GTEST_GUI_PROGRAM_${group} "${gui}")
  foreach(member IN LISTS members)
    get_property(suites GLOBAL PROPERTY VK_GTEST_SUITES_${member})
    get_property(cases GLOBAL PROPERTY VK_GTEST_CASES_${member})
    get_property(timeout GLOBAL PROPERTY VK_GTEST_TIMEOUT_${member})
    get_property(labels GLOBAL PROPERTY VK_GTEST_LABELS_${member})
    get_property(locks GLOBAL PROPERTY VK_GTEST_LOCKS_${member})
    get_property(serial GLOBAL PROPERTY VK_GTEST_SERIAL_${member})
    get_property(server GLOBAL PROPERTY VK_GTEST_SERVER_${member})
    get_property(sources GLOBAL PROPERTY VK_GTEST_OWN_SOURCES_${member})
    get_property(per_case GLOBAL PROPERTY VK_GTEST_PER_CASE_${member})
    foreach(source IN LISTS sources)
      get_property(shared GLOBAL PROPERTY VK_GTEST_SHARED_LOCKS_${source})
      list(APPEND locks ${shared})
    endforeach()
    # Sound tests need the speakers and the microphone feed of a sound
    # server to themselves: what one plays, another would hear. They get a
    # server of their own (vk_add_gtest_run turns these names into the
    # "pulse" resource).
    if("audio" IN_LIST labels)
      list(APPEND locks pulse_microphone_feed pulse_default_output)
    endif()
    list(REMOVE_DUPLICATES locks)
    if(per_case)
      vk_register_gtest_cases(${group} "${cases}" "${serial}" "${server}" ${timeout} "${labels}" "${locks}")
    else()
      vk_register_gtest_suites(${group} "" "${suites}" "${cases}" "${serial}" "${server}" ${timeout} "${labels}"
                               "${locks}")
    endif()
  endforeach()
endfunction()

# vk_register_gtest_suites(<program> <name prefix> <suites> <cases> <serial regex>
#                          <server regex> <time-out a case> <labels> <locks> [<environment>])
# Registers each suite of a test program with ctest as one test, a process
# that runs the suite's cases one after the other: a test program's start
# (loading its libraries, the Qt application, the X connection) costs more
# than most cases, so a process a case spent more time starting than testing.
# The cases matching the serial expression (matched against "Suite.Case")
# run in a second process of their own, "<Suite>.serial", alone on the
# machine; those of them that also match the server expression run instead
# in "<Suite>.server", beside the tests that use no test service only. A
# suite name used by two programs is prefixed with the program's.
function(vk_register_gtest_suites program prefix suites cases serial server timeout labels locks)
  set(environment "${ARGN}")
  foreach(suite IN LISTS suites)
    set(all)
    set(alone)
    set(bound)
    foreach(case IN LISTS cases)
      if(NOT case MATCHES "^${suite}\\.")
        continue()
      endif()
      string(REGEX REPLACE "^[^.]*\\." "" bare "${case}")
      if(bare MATCHES "^DISABLED_")
        continue()
      endif()
      list(APPEND all "${case}")
      if(NOT serial STREQUAL "" AND case MATCHES "${serial}")
        if(NOT server STREQUAL "" AND case MATCHES "${server}")
          list(APPEND bound "${case}")
        else()
          list(APPEND alone "${case}")
        endif()
      endif()
    endforeach()
    if(NOT all OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    list(LENGTH all count)
    list(LENGTH alone alone_count)
    list(LENGTH bound bound_count)
    set(name "${prefix}${suite}")
    vk_claim_gtest_name(name ${program} "${prefix}")
    # Plain, parameterized ("Instance/Suite.Case/Parameter") and typed
    # ("Suite/Type.Case") cases.
    set(whole "${suite}.*:*/${suite}.*:${suite}/*")
    if(alone_count EQUAL count)
      vk_add_gtest_run("${name}" ${program} "${whole}" ${count} ALONE ${timeout} "${labels}" "${locks}" "${environment}")
      continue()
    endif()
    if(bound_count EQUAL count)
      vk_add_gtest_run("${name}" ${program} "${whole}" ${count} SERVER ${timeout} "${labels}" "${locks}" "${environment}")
      continue()
    endif()
    set(taken)
    foreach(part IN ITEMS alone bound)
      if(NOT ${part})
        continue()
      endif()
      set(picked)
      foreach(case IN LISTS ${part})
        vk_gtest_case_filter(filter "${case}")
        list(APPEND picked "${filter}")
      endforeach()
      list(JOIN picked ":" picked)
      list(APPEND taken "${picked}")
      list(LENGTH ${part} part_count)
      if(part STREQUAL "alone")
        vk_add_gtest_run("${name}.serial" ${program} "${picked}" ${part_count} ALONE ${timeout} "${labels}" "${locks}"
                         "${environment}")
      else()
        vk_add_gtest_run("${name}.server" ${program} "${picked}" ${part_count} SERVER ${timeout} "${labels}" "${locks}"
                         "${environment}")
      endif()
    endforeach()
    set(rest "${whole}")
    if(taken)
      list(JOIN taken ":" taken)
      set(rest "${whole}-${taken}")
    endif()
    math(EXPR rest_count "${count} - ${alone_count} - ${bound_count}")
    if(rest_count GREATER 0)
      vk_add_gtest_run("${name}" ${program} "${rest}" ${rest_count} "" ${timeout} "${labels}" "${locks}" "${environment}")
    endif()
  endforeach()
endfunction()

# vk_register_gtest_cases(<program> <cases> <serial regex> <server regex>
#                         <time-out a case> <labels> <locks>)
# Registers each case ("Suite.Case", all its parameters and types) as a test
# of its own: for suites whose cases leave something in the process (a
# singleton, a registration) that a later case of the suite would meet.
function(vk_register_gtest_cases program cases serial server timeout labels locks)
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^([^.]*)\\.(.*)$" "\\1" suite "${case}")
    string(REGEX REPLACE "^[^.]*\\." "" bare "${case}")
    if(bare MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(mode "")
    if(NOT serial STREQUAL "" AND case MATCHES "${serial}")
      set(mode ALONE)
      if(NOT server STREQUAL "" AND case MATCHES "${server}")
        set(mode SERVER)
      endif()
    endif()
    set(name "${case}")
    vk_claim_gtest_name(name ${program} "")
    vk_gtest_case_filter(filter "${case}")
    vk_add_gtest_run("${name}" ${program} "${filter}" 1 "${mode}" ${timeout} "${labels}" "${locks}" "")
  endforeach()
endfunction()

# vk_claim_gtest_name(<name variable> <program> <prefix>)
# Takes the ctest name in <name variable>; a name another program took already
# becomes "<prefix><program>.<name without prefix>".
function(vk_claim_gtest_name variable program prefix)
  set(name "${${variable}}")
  get_property(taken GLOBAL PROPERTY VK_GTEST_REGISTERED)
  if(name IN_LIST taken)
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${name}" ${length} -1 bare)
    set(name "${prefix}${program}.${bare}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VK_GTEST_REGISTERED "${name}")
  set(${variable} "${name}" PARENT_SCOPE)
endfunction()

# vk_gtest_case_filter(<filter variable> <Suite.Case>)
# The GoogleTest filter of one case: plain, every parameter of a
# parameterized case ("Instance/Suite.Case/Parameter") and every type of a
# typed one ("Suite/Type.Case").
function(vk_gtest_case_filter variable case)
  string(REGEX REPLACE "^([^.]*)\\.(.*)$" "\\1" suite "${case}")
  string(REGEX REPLACE "^[^.]*\\." "" bare "${case}")
  set(${variable} "${case}:*/${case}/*:*/${case}:${suite}/*.${bare}" PARENT_SCOPE)
endfunction()

# The prefix of every test command but those of the runs alone: the run at a
# lower priority (nice), so a run alone beside it gets the cores first.
find_program(VK_NICE NAMES nice DOC "nice, for the test runs that share the cores with a run alone")
if(NOT VK_NICE)
  message(FATAL_ERROR "nice (coreutils) is needed to run the tests")
endif()
set(VK_TEST_NICE_COMMAND "${VK_NICE}" -n 10)

# One registered run of a test program over a GoogleTest filter of <count>
# cases. Its time-out is a case's times the number of cases, at most 20
# minutes (or a case's, if longer); the longer runs start first. <mode> is
# ALONE (RUN_SERIAL), SERVER (the whole of the test services, see
# vk_share_test_services) or empty.
function(vk_add_gtest_run name program filter count mode timeout labels locks environment)
  math(EXPR run_timeout "${timeout} * ${count}")
  set(cap 1200)
  if(timeout GREATER cap)
    set(cap ${timeout})
  endif()
  if(run_timeout GREATER cap)
    set(run_timeout ${cap})
  endif()
  # A run alone keeps the default priority; every other run is niced, so that
  # when it shares the cores with a run alone (vk_share_test_services) the
  # kernel gives the run alone the time it needs first.
  if(TARGET ${program})
    set(command "$<TARGET_FILE:${program}>")
  else()
    get_filename_component(command "${program}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT mode STREQUAL "ALONE")
    set(command ${VK_TEST_NICE_COMMAND} ${command})
  endif()
  add_test(NAME "${name}" COMMAND ${command} "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${run_timeout} LABELS "${labels}" COST ${count})
  # The sound server's outputs and inputs are not locked one by one: the run
  # takes a whole server of the test services (see vk_share_test_services).
  set(sound "${locks}")
  list(FILTER sound INCLUDE REGEX "^pulse_")
  list(FILTER locks EXCLUDE REGEX "^pulse_")
  if(sound)
    set_tests_properties("${name}" PROPERTIES VK_USES_SOUND_SERVER TRUE)
  endif()
  if(locks)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(mode STREQUAL "ALONE")
    set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
  elseif(mode STREQUAL "SERVER")
    set_tests_properties("${name}" PROPERTIES VK_SERVER_BOUND TRUE)
  elseif(NOT mode STREQUAL "")
    message(FATAL_ERROR "vk_add_gtest_run(${name}): no mode ${mode}")
  endif()
  get_property(gui GLOBAL PROPERTY VK_GTEST_GUI_PROGRAM_${program})
  vk_uses_test_services(uses "${gui}" "${labels}")
  if(NOT uses)
    set_tests_properties("${name}" PROPERTIES VK_NO_TEST_SERVICES TRUE)
  endif()
  # The test main logs its CPU time under this name (scripts/test-costs).
  set(variables "VK_TEST_NAME=${name}")
  if(environment)
    list(APPEND variables ${environment})
  endif()
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${variables}")
endfunction()

# The compiler of the thread-sanitizer programs: g++ whatever the build's
# compiler is. clang 14's (and 16's) sanitizer runtime aborts in a child
# process started the way Qt starts one (clone with a shared address space,
# tsan_rtl.cpp:234 "!thr->slot"), so a sanitized test that starts a process
# cannot run under it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(VK_TSAN_CXX NAMES g++ DOC "g++ for the thread-sanitizer test programs")
endif()

# vk_interposable_copy(<library>)
# <library>Interposable: the same shared library, linked again from the
# library's own object files without -Bsymbolic-functions (a relink, nothing
# is compiled twice; built only for the programs that link it). In the
# library itself, its calls of its own exported functions are bound when it
# is linked; in the copy they go through the dynamic loader, so a program
# that defines some of those functions (a thread-sanitizer program compiling
# some of the library's sources in) takes their place for the library's own
# calls too, and a function's static data (the model lock, say) exists once.
# Functions the library keeps hidden, and calls the compiler inlined, stay
# the library's own. Called where the library is made, after its links (the
# pkg-config targets it links are seen only there).
function(vk_interposable_copy library)
  set(copy ${library}Interposable)
  add_library(${copy} SHARED EXCLUDE_FROM_ALL "$<TARGET_OBJECTS:${library}>")
  target_link_libraries(${copy} PUBLIC "$<TARGET_PROPERTY:${library},LINK_LIBRARIES>")
  target_include_directories(${copy} INTERFACE "$<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>")
  target_compile_definitions(${copy} INTERFACE "$<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>")
  target_compile_features(${copy} INTERFACE cxx_std_20)
  set_target_properties(${copy} PROPERTIES
    LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# vk_add_tsan_gtest(NAME <n> SOURCES <files>... LIBS <libs>...
#                   [INTERPOSE <libraries>...] [GUI] [RESOURCE_LOCK <names>...]
#                   [DEFINITIONS <definitions>...] [OPTIONS <compile options>...]
#                   [LABELS <labels>...] [RUNTIME_OPTIONS <sanitizer options>...])
# A ThreadSanitizer build of some suites: a program of its own whose sources
# (the suites, the code they exercise compiled in so that every access in it
# is instrumented, and TestMain.cpp) are built with -fsanitize=thread, always
# by g++ (VK_TSAN_CXX, see above): under another compiler the program's
# compiling and linking are handed to g++ by a launcher, and its per-compiler
# flags follow VK_TARGET_IS_GNU. It links the build's own libraries all the
# same (both compilers use libstdc++). Its suites run as "tsan.<suite>" with
# the labels unit and tsan (or tsan and LABELS), and stop at the sanitizer's
# first report; their sources see VK_THREAD_SANITIZER_BUILD defined.
# RUNTIME_OPTIONS are added to the sanitizer's options
# (die_after_fork=0 for suites that start programs while their threads run).
# A library named in INTERPOSE is linked as its interposable copy (above), so
# the program's instrumented definitions of its sources serve the library's
# own calls as well; without it a library's calls into itself reach its
# uninstrumented code, and data defined in a compiled-in source exists twice.
# GUI: the suites get a QApplication. RESOURCE_LOCK as for vk_add_gtest.
function(vk_add_tsan_gtest)
  cmake_parse_arguments(A "GUI" "NAME" "SOURCES;LIBS;INTERPOSE;DEFINITIONS;OPTIONS;LABELS;RUNTIME_OPTIONS;RESOURCE_LOCK"
    ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    if(NOT VK_TSAN_CXX)
      message(FATAL_ERROR "vk_add_tsan_gtest(${A_NAME}): the thread-sanitizer programs need g++ (VK_TSAN_CXX)")
    endif()
    set(instead "${PROJECT_SOURCE_DIR}/cmake/run-instead-of-compiler.sh")
    set(compile ${instead} ${CMAKE_CXX_COMPILER_LAUNCHER} ${VK_TSAN_CXX} --)
    set(link ${instead} ${VK_TSAN_CXX} --)
    set_target_properties(${A_NAME} PROPERTIES
      VK_BUILT_BY_GXX ON
      CXX_COMPILER_LAUNCHER "${compile}"
      CXX_LINKER_LAUNCHER "${link}")
  endif()
  vk_target_defaults(${A_NAME})
  if(A_DEFINITIONS)
    target_compile_definitions(${A_NAME} PRIVATE ${A_DEFINITIONS})
  endif()
  # Line tables are all a report's stacks need; full debug information made
  # a unit about a third dearer to compile.
  target_compile_options(${A_NAME} PRIVATE -fsanitize=thread -g1 -O1 -fno-omit-frame-pointer ${A_OPTIONS})
  # One unit, whatever the number of sources: nearly all of a unit's time is
  # the Qt, OpenSceneGraph and GoogleTest headers, read once instead of once a
  # batch of 16 (the segment effects' 60 sources took 134 CPU-seconds in four
  # units and 101 in one).
  set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  target_link_options(${A_NAME} PRIVATE -fsanitize=thread)
  # The sources tell the sanitizer build by it (their suppressions).
  target_compile_definitions(${A_NAME} PRIVATE VK_THREAD_SANITIZER_BUILD=1)
  if(A_GUI)
    target_compile_definitions(${A_NAME} PRIVATE VK_TEST_GUI=1)
  endif()
  foreach(library IN LISTS A_INTERPOSE)
    if(NOT TARGET ${library}Interposable)
      message(FATAL_ERROR "vk_add_tsan_gtest(${A_NAME}): ${library} has no interposable copy (vk_interposable_copy)")
    endif()
    target_link_libraries(${A_NAME} PRIVATE ${library}Interposable)
  endforeach()
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  set_target_properties(${A_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  vk_gtest_cases_of(suites cases ${A_SOURCES})
  set(labels "unit;tsan")
  if(A_LABELS)
    set(labels "tsan;${A_LABELS}")
  endif()
  list(JOIN A_RUNTIME_OPTIONS " " extra)
  string(STRIP "halt_on_error=1 second_deadlock_stack=1 ${extra}" runtime)
  set_property(GLOBAL PROPERTY VK_GTEST_GUI_PROGRAM_${A_NAME} "${A_GUI}")
  vk_register_gtest_suites(${A_NAME} "tsan." "${suites}" "${cases}" "" "" 300 "${labels}" "${A_RESOURCE_LOCK}"
                           "TSAN_OPTIONS=${runtime}")
endfunction()

# vk_add_benchmark(NAME <n> SOURCES <files>... [LIBS <libs>...] [GUI])
# GUI: the shared main makes a QApplication (widgets, windows, OpenGL) instead
# of a QCoreApplication. A program whose sources define main() keeps its own.
function(vk_add_benchmark)
  cmake_parse_arguments(A "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  vk_target_defaults(${A_NAME})
  set(main vk_bench_main)
  if(A_GUI)
    set(main vk_bench_main_gui)
  endif()
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} ${main} benchmark::benchmark)
  set_target_properties(${A_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
  add_dependencies(benchmarks ${A_NAME})
endfunction()

# vk_apply_test_costs(<file>)
# Every registered test listed in <file> (a test and the seconds of its last
# run a line, written by scripts/test-costs) gets that cost: ctest starts the
# costliest first, so a run does not end waiting for a long test that started
# last. A test not listed keeps its number of cases as its cost.
# vk_give_tests_own_folders()
# Every test of this directory gets a home and XDG folders of its own inside
# the test services' ones. The test main gives each process and case its own
# folders, but only once main runs: what the libraries make while they load
# (the standard settings, made with the logging) has taken its paths by then,
# and would otherwise share one settings file among all the test processes, so
# that one process's log levels reached another mid-case. Names are made safe
# for a path; ctest never runs one test twice at once.
function(vk_give_tests_own_folders)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" folder "${test}")
    set(changes)
    foreach(variable IN ITEMS HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME)
      list(APPEND changes "${variable}=string_append:/vk-tests/${folder}")
    endforeach()
    set_property(TEST "${test}" APPEND PROPERTY ENVIRONMENT_MODIFICATION "${changes}")
  endforeach()
endfunction()

# vk_share_test_services()
# How the tests of this directory share the test services and the cores.
# A RUN_SERIAL test runs alone: on a private set of the test services (an X
# server and a sound server no other test uses: the one "private_services"
# slot of each set scripts/with-test-services starts, found by the test
# program from ctest's allocation, tests/support/TestMain.cpp). One that
# computes against the clock (more than two tenths of a core in its last
# measured run, or not measured yet: a recording, an end-to-end run) still
# runs alone (RUN_SERIAL), as a test beside it would take from its peaks and
# be starved by them. One that mostly waits (an input tap, a tone's length)
# shares the cores: it takes one core and one slot of "test_services" as any
# test of the services. Either drops its locks on the main X server (x11_*),
# as it does not use that server. The tests beside a run alone are niced
# (vk_add_gtest_run), so it gets the cores first. A
# test marked VK_SERVER_BOUND (SERVER_BOUND of vk_add_gtest, or set by hand
# on an add_test) watches the whole X or sound server but not the clock: it
# takes every slot of the one "test_services" resource, so no other test
# that uses a service runs beside it, while the tests that use none
# (VK_NO_TEST_SERVICES, set by vk_add_gtest_run) share the cores with it.
# Every other test takes one slot. A test that uses sound
# (VK_USES_SOUND_SERVER) takes one of the "pulse" resources: a PulseAudio
# server of its own among those scripts/with-test-services starts, which the
# test program finds by ctest's allocation. Every test takes the share of
# the cores it used in its last measured run (VK_CPU_TENTHS, tenths of a
# core, from tests/test-costs.tsv by vk_apply_test_costs): ctest starts a
# test only while the tests running beside it leave it that much of the
# cores, so runs that wait on real time share the cores and runs that
# compute do not crowd them. ctest reads the resource file named in
# CTEST_RESOURCE_SPEC_FILE by a file this directory's tests include, so every
# ctest run of the build directory (scripts/test, .ci/run, by hand) uses it;
# that file writes the resource file when ctest starts, for the cores ctest
# may use (`nproc`, VK_TEST_CPUS to say another number), the sound servers of the test services
# (VK_TEST_PULSE_SERVERS, one if it is not set) and the private sets
# (VK_TEST_PRIVATE_DISPLAYS, one if it is not set: then the run alone uses
# the services it was given). A test with conflicting marks fails the
# configuration.
function(vk_share_test_services)
  # More slots than ctest ever runs tests at once on one machine.
  set(slots 64)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_property(serial TEST "${test}" PROPERTY RUN_SERIAL)
    get_property(server TEST "${test}" PROPERTY VK_SERVER_BOUND)
    get_property(free TEST "${test}" PROPERTY VK_NO_TEST_SERVICES)
    get_property(sound TEST "${test}" PROPERTY VK_USES_SOUND_SERVER)
    get_property(groups TEST "${test}" PROPERTY RESOURCE_GROUPS)
    get_property(locks TEST "${test}" PROPERTY RESOURCE_LOCK)
    get_property(tenths TEST "${test}" PROPERTY VK_CPU_TENTHS)
    if(groups)
      message(FATAL_ERROR "${test}: RESOURCE_GROUPS are given by vk_share_test_services alone")
    endif()
    if(server AND serial)
      message(FATAL_ERROR "${test}: both RUN_SERIAL and server-bound; a test is one or the other")
    endif()
    if(server AND free)
      message(FATAL_ERROR "${test}: server-bound, but its labels name no test service")
    endif()
    if(sound AND free)
      message(FATAL_ERROR "${test}: uses a sound server, but its labels name no test service")
    endif()
    list(FILTER locks INCLUDE REGEX "^pulse_")
    if(locks)
      message(FATAL_ERROR "${test}: locks ${locks}: a sound test takes a sound server of its own "
                          "(vk_add_gtest's RESOURCE_LOCK, see vk_add_gtest_run)")
    endif()
    if(NOT tenths)
      # Not measured yet: a core.
      set(tenths 10)
    endif()
    if(serial)
      set(group "private_services:1")
      if(tenths GREATER 2)
        # It computes against the clock: nothing beside it.
        set(alone TRUE)
      else()
        set(alone FALSE)
        string(APPEND group ",cpu:10")
        if(NOT free)
          string(APPEND group ",test_services:1")
        endif()
      endif()
      get_property(locks TEST "${test}" PROPERTY RESOURCE_LOCK)
      list(FILTER locks EXCLUDE REGEX "^x11_")
      set_tests_properties("${test}" PROPERTIES RUN_SERIAL ${alone} RESOURCE_GROUPS "${group}" RESOURCE_LOCK "${locks}")
      continue()
    endif()
    set(group "cpu:${tenths}")
    if(server)
      string(APPEND group ",test_services:${slots}")
    elseif(NOT free)
      string(APPEND group ",test_services:1")
    endif()
    if(sound)
      string(APPEND group ",pulse:1")
    endif()
    set_tests_properties("${test}" PROPERTIES RESOURCE_GROUPS "${group}")
  endforeach()
  set(spec "${CMAKE_CURRENT_BINARY_DIR}/test-resources.json")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/test-services.cmake")
  file(CONFIGURE OUTPUT "${include}" CONTENT [=[# Written by vk_share_test_services: the resources of this ctest run.
if(DEFINED ENV{VK_TEST_CPUS})
  set(vk_cpus "$ENV{VK_TEST_CPUS}")
else()
  execute_process(COMMAND nproc OUTPUT_VARIABLE vk_cpus OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vk_failed)
  if(vk_failed)
    set(vk_cpus 1)
  endif()
endif()
if(NOT vk_cpus MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VK_TEST_CPUS must be a positive number of cores, not \"${vk_cpus}\"")
endif()
math(EXPR vk_cpu_slots "${vk_cpus} * 10")
# The resources of one slot each, one for each entry of the ';'-separated
# list in the environment variable <list> (one if it is not set), as JSON.
function(vk_one_slot_each variable list)
  set(count 1)
  if(DEFINED ENV{${list}})
    set(entries "$ENV{${list}}")
    list(LENGTH entries count)
  endif()
  set(json "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(id RANGE ${last})
      if(id GREATER 0)
        string(APPEND json ", ")
      endif()
      string(APPEND json "{\"id\": \"${id}\", \"slots\": 1}")
    endforeach()
  endif()
  set(${variable} "${json}" PARENT_SCOPE)
endfunction()
vk_one_slot_each(vk_private VK_TEST_PRIVATE_DISPLAYS)
vk_one_slot_each(vk_pulse VK_TEST_PULSE_SERVERS)
file(WRITE "@spec@.new" "{
  \"version\": {\"major\": 1, \"minor\": 0},
  \"local\": [{
    \"test_services\": [{\"id\": \"0\", \"slots\": @slots@}],
    \"cpu\": [{\"id\": \"0\", \"slots\": ${vk_cpu_slots}}],
    \"pulse\": [${vk_pulse}],
    \"private_services\": [${vk_private}]
  }]
}
")
file(RENAME "@spec@.new" "@spec@")
set(CTEST_RESOURCE_SPEC_FILE "@spec@")
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# vk_apply_test_costs(<file>)
# Each test's seconds and CPU seconds in its last measured run (the file's
# columns: test, seconds, CPU seconds; scripts/test-costs writes it): ctest
# starts the costliest tests first, and a test takes its share of the cores
# (VK_CPU_TENTHS: CPU time over wall time in tenths of a core, at least one
# and at most ten). Call it before vk_share_test_services.
function(vk_apply_test_costs file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" lines REGEX "^[^#]")
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3 OR NOT line MATCHES "\t[0-9]+\\.[0-9]\t[0-9]+\\.[0-9]$")
      message(FATAL_ERROR "${file}: not a test, its seconds and its CPU seconds (one decimal each): ${line}")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 seconds)
    list(GET fields 2 cpu)
    if(TEST "${name}")
      # The share of the cores the test used, in tenths of a core rounded up.
      # Both have one decimal (checked above): tenths of a second are the
      # digits without the point, leading zeros dropped.
      string(REPLACE "." "" cpu_tenths "${cpu}")
      string(REPLACE "." "" seconds_tenths "${seconds}")
      string(REGEX REPLACE "^0+([0-9])" "\\1" cpu_tenths "${cpu_tenths}")
      string(REGEX REPLACE "^0+([0-9])" "\\1" seconds_tenths "${seconds_tenths}")
      set(tenths 1)
      if(seconds_tenths GREATER 0)
        math(EXPR tenths "(${cpu_tenths} * 10 + ${seconds_tenths} - 1) / ${seconds_tenths}")
      endif()
      if(tenths LESS 1)
        set(tenths 1)
      elseif(tenths GREATER 10)
        set(tenths 10)
      endif()
      set_tests_properties("${name}" PROPERTIES COST "${seconds}" VK_CPU_TENTHS ${tenths})
    endif()
  endforeach()
endfunction()
