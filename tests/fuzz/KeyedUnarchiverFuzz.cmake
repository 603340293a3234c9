# The unarchiver's libFuzzer target, built with clang as a project of its own
# (tests/fuzz/CMakeLists.txt) and run for a bounded number of inputs by ctest.
if(VK_BUILD_FUZZERS)
  find_program(VK_CLANGXX clang++)
  if(VK_CLANGXX)
    include(ExternalProject)
    set(VK_FUZZ_BINARY_DIR "${CMAKE_BINARY_DIR}/fuzz")
    set(vk_fuzz_cmake_args
      -DCMAKE_CXX_COMPILER=${VK_CLANGXX}
      -DCMAKE_BUILD_TYPE=Fuzz
      -DVK_SOURCE_DIR=${PROJECT_SOURCE_DIR})
    if(CMAKE_CXX_COMPILER_LAUNCHER)
      list(APPEND vk_fuzz_cmake_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
    ExternalProject_Add(keyed_unarchiver_fuzzer_project
      SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}"
      BINARY_DIR "${VK_FUZZ_BINARY_DIR}"
      CMAKE_ARGS ${vk_fuzz_cmake_args}
      INSTALL_COMMAND ""
      BUILD_ALWAYS TRUE
      EXCLUDE_FROM_ALL TRUE)

    add_test(NAME KeyedUnarchiverFuzz
      COMMAND ${VK_TEST_NICE_COMMAND} sh "${CMAKE_CURRENT_LIST_DIR}/run-fuzzer.sh"
              "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}" "${VK_FUZZ_BINARY_DIR}" 20000)
    set_tests_properties(KeyedUnarchiverFuzz PROPERTIES LABELS "slow;unit" TIMEOUT 600)
  else()
    message(STATUS "clang++ not found: the fuzz targets are not built")
  endif()
endif()
