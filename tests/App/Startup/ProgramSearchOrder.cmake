# The program's start from outside: the dynamic loader's own account of the
# libraries it searched and the symbols it bound while the program started.
vk_add_gtest(NAME ProgramSearchOrderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ProgramSearchOrderTest.cpp"
  TIMEOUT 120
  OWN_TARGET)
add_dependencies(ProgramSearchOrderTest vortiq-kelvane)
target_compile_definitions(ProgramSearchOrderTest PRIVATE VK_PROGRAM="$<TARGET_FILE:vortiq-kelvane>")
