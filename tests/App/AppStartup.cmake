# The program loads every library; each library registers its archive classes
# as it loads, and a refused registration (a class whose superclass name was
# not yet made, a clash of names) is logged as "Cannot register …". Starting
# the program must load them all without one.
add_test(NAME AppStartup.EveryLibraryLoadsWithoutARefusedRegistration
  COMMAND vortiq-kelvane --version)
set_tests_properties(AppStartup.EveryLibraryLoadsWithoutARefusedRegistration PROPERTIES
  LABELS unit
  TIMEOUT 60
  PASS_REGULAR_EXPRESSION "QLXSharedEditing"
  FAIL_REGULAR_EXPRESSION "Cannot register|needs a superclass")
