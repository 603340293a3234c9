// Read for its cases by the registration check; never compiled.
TEST(BusyA, Computes) {}
TEST(BusyB, Computes) {}
TEST(Waiting, OnTheClock) {}
