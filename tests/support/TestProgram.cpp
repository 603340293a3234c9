// A source for test programs whose suites are all compiled in object
// libraries of their own; the main program comes from vk_test_main.
