vk_add_gtest(NAME ExceptionTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/ExceptionTest.cpp" LIBS PlatformFoundation LABELS unit)
# The test's own frames must be visible to the dynamic linker to be named in call stacks.
set_target_properties(ExceptionTest PROPERTIES ENABLE_EXPORTS ON)
